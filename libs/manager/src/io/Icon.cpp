#include "io/Icon.h"

#include "io/Path.h"
#include "graphic/Bitmap.h"
#include "graphic/Rect.h"
#include "threading/CreateLockableType.h"
#include "threading/ProcessList.h"

#include <iterator>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

namespace hx::io {
namespace {

using IconKey = std::pair<std::string, int>;

struct ChecksumOrder {
  bool operator()(const Icon* a, const Icon* b) const { return a->checksum() < b->checksum(); }
};

// Neither cache holds a reference: an icon removes its own entries when it
// ends.
using TypeCache = threading::CreateLockableType<std::map<IconKey, Icon*>>;
using ChecksumCache = threading::CreateLockableType<std::set<Icon*, ChecksumOrder>>;

TypeCache& mCachedIconTypes()
{
  static TypeCache* cache = new TypeCache;
  return *cache;
}

ChecksumCache& mCachedIconCrc()
{
  static ChecksumCache* cache = new ChecksumCache;
  return *cache;
}

// The pixels of the standard pictures, read once per process and kept until
// it ends (as plain bytes: buffer blocks must not outlive the buffers' release).
std::string picturePixels(const char* fileName, int edge)
{
  mem::MemoryAtomList pixels;
  const SmartPtr<Bitmap> picture = CreateBitmap(fileName, Point(edge, edge));
  picture->BitBlt(pixels, Rect(0, 0, edge, edge));
  std::string bytes(pixels.size(), '\0');
  pixels.copy(bytes.data());
  return bytes;
}

const std::string& standardPicture(int edge)
{
  static const std::string large = picturePixels("assets/StandardFileIcon32x32.bmp", 32);
  static const std::string small = picturePixels("assets/StandardFileIcon16x16.bmp", 16);
  return edge == 32 ? large : small;
}

}  // namespace

Icon::Icon(const std::string& typeName, int index) : mTypeName(typeName), mIndex(index) {}

Icon::~Icon()
{
  {
    std::lock_guard<TypeCache> types(mCachedIconTypes());
    std::lock_guard<ChecksumCache> checksums(mCachedIconCrc());
    mCachedIconTypes().erase(IconKey(mTypeName, mIndex));
    mCachedIconCrc().erase(this);
  }
  mPictures.clear();
}

SmartPtr<Bitmap> CreateBitmap(const std::string& fileName, const Point& size)
{
  SmartPtr<Bitmap> picture(new Bitmap(fileName, 1, 1, false));
  if (picture->isEmpty()) picture = SmartPtr<Bitmap>(new Bitmap(size.x, size.y, false, 0u));
  return picture;
}

SmartPtr<Icon> Icon::Create(const Path&)
{
  if (SmartPtr<Icon> cached = Find("standard", 0)) return cached;
  SmartPtr<Icon> icon(new Icon("standard", 0));
  for (const int edge : {32, 16}) {
    const std::string& pixels = standardPicture(edge);
    icon->mPictures[Point(edge, edge)].push_back(pixels.data(), static_cast<unsigned>(pixels.size()));
  }
  icon->mChecksum = icon->mPictures[Point(32, 32)].crc16();
  Insert(icon);
  return icon;
}

SmartPtr<Icon> Icon::Create(const std::string& path)
{
  return Create(Path(path, true));
}

SmartPtr<Icon> Icon::Create(long processId)
{
  threading::ProcessList processes;
  threading::GetProcessList(processes, processId);
  if (processes.empty()) return SmartPtr<Icon>();
  return Create(std::string(processes.begin()->mFileName));
}

SmartPtr<Icon> Icon::Find(const std::string& typeName, int index)
{
  std::lock_guard<TypeCache> lock(mCachedIconTypes());
  const auto it = mCachedIconTypes().find(IconKey(typeName, index));
  // An icon whose last reference is already gone is on its way out and
  // waits for this lock to remove itself: not to be handed out again.
  if (it == mCachedIconTypes().end() || !it->second->__rc_pure_inc_unless_zero()) return SmartPtr<Icon>();
  SmartPtr<Icon> icon(it->second);
  it->second->__rc_pure_dec();
  return icon;
}

bool Icon::Insert(const SmartPtr<Icon>& icon)
{
  if (!icon) return false;
  std::lock_guard<TypeCache> types(mCachedIconTypes());
  std::lock_guard<ChecksumCache> checksums(mCachedIconCrc());
  const bool newKey = mCachedIconTypes().emplace(IconKey(icon->mTypeName, icon->mIndex), icon.get()).second;
  const bool newChecksum = mCachedIconCrc().insert(icon.get()).second;
  return newKey && newChecksum;
}

Point Icon::GetIconSize(int position) const
{
  if (position < 0 || static_cast<std::size_t>(position) >= mPictures.size()) return Point();
  return std::next(mPictures.begin(), position)->first;
}

const mem::MemoryAtomList& Icon::GetIconBmp(int position) const
{
  static const mem::MemoryAtomList none;
  if (position < 0 || static_cast<std::size_t>(position) >= mPictures.size()) return none;
  return std::next(mPictures.begin(), position)->second;
}

}  // namespace hx::io
