#include "graphic/Emf.h"

#include "graphic/Bitmap.h"
#include "graphic/BitmapArea.h"
#include "graphic/BitmapScaling.h"
#include "io/File.h"
#include "mem/MemoryAtomList.h"

namespace hx {
namespace {

const Bitmap& pausePicture()
{
  static const Bitmap picture(Emf::kPausePicture, 1, 1, false);
  return picture;
}

}  // namespace

Emf::Emf(const std::string& path) { Load(path); }

Emf::~Emf() = default;

void Emf::clear()
{
  m_handle = 0;
  m_bytes.reset();
  m_length = 0;
}

ErrorID Emf::Load(const std::string& path)
{
  clear();
  io::File file;
  if (!file.Open(path, "rb")) return hx_CouldNotOpenFile;
  const std::int64_t length = file.Length();
  if (length < 0) return hx_CouldNotReadFile;
  if (length > kMaxLength) return hx_WrongFormat;
  auto bytes = std::make_unique<unsigned char[]>(std::size_t(length));
  const std::size_t got = file.Read(bytes.get(), unsigned(length));
  file.Close();
  if (got < std::size_t(length)) return sl_DataContentError;
  if (length == 0) return NoError;
  m_bytes = std::move(bytes);
  m_length = std::uint32_t(length);
  m_handle = SetEnhMetaFileBits(m_length, m_bytes.get());
  return NoError;
}

void Emf::serialize(mem::MemoryAtomList& out) const
{
  const unsigned char head[4] = {static_cast<unsigned char>(m_length), static_cast<unsigned char>(m_length >> 8),
                                 static_cast<unsigned char>(m_length >> 16), static_cast<unsigned char>(m_length >> 24)};
  out.push_back(head, sizeof head);
  if (m_length) out.push_back(m_bytes.get(), m_length);
}

ErrorID Emf::deserialize(mem::MemoryAtomList& in)
{
  clear();
  unsigned char head[4];
  if (in.size() < sizeof head) {
    in.pop_front(in.size());
    return sl_DataContentError;
  }
  in.pop_front(head, sizeof head);
  const std::uint32_t length = head[0] | (head[1] << 8) | (head[2] << 16) | (std::uint32_t(head[3]) << 24);
  if (length > in.size()) {
    in.pop_front(in.size());
    return sl_DataContentError;
  }
  if (length == 0) return NoError;
  m_bytes = std::make_unique<unsigned char[]>(length);
  in.pop_front(m_bytes.get(), length);
  m_length = length;
  m_handle = SetEnhMetaFileBits(m_length, m_bytes.get());
  return NoError;
}

std::uintptr_t Emf::SetEnhMetaFileBits(unsigned long, const void*) { return ~std::uintptr_t(0); }

bool Emf::BitBlt(Bitmap& target, const Point& size, const RelativeRectRegion&, bool,
                 const configuration::PropertyStoreInterface*)
{
  const Bitmap& picture = pausePicture();
  if (picture.isEmpty()) return false;
  const Rect place = bitmap_area::moved(Rect(0, 0, size.x, size.y), target.GetOrigin());
  ScaleBitBlt(picture, target, picture.GetBounds(), place);
  return false;
}

Rect Emf::GetAbsolutePlacement(const Point&, const Point&, const RelativeRectRegion&, bool) const { return Rect(); }

}  // namespace hx
