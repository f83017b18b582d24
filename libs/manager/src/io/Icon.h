#pragma once
// hx::io::Icon: a file's icon as pictures of several sizes, each the raw
// pixels of a hx::mem::MemoryAtomList (rows from the top, 4 bytes a pixel:
// blue, green, red, transparency). On this platform every file has the same
// standard icon, 16 x 16 and 32 x 32 pixels, made from two picture files of
// the program's assets ("assets/StandardFileIcon16x16.bmp" and
// "assets/StandardFileIcon32x32.bmp"; blank pictures when they cannot be
// read).
//
// Icons are cached process-wide by (type name, index) and by checksum while
// anybody holds them; the cache holds no reference, and an icon leaves it
// when its last holder drops it. Any thread may create and drop icons; the
// two cache locks are always taken in the order types, then checksums.
// Pictures are not changed once the icon is made, so holders on several
// threads may read them.
#include "delegate/Obj.h"
#include "delegate/SmartPtr.h"
#include "graphic/Point.h"
#include "mem/MemoryAtomList.h"

#include <map>
#include <string>

namespace hx {
class Bitmap;
}

namespace hx::io {

class Path;

// The picture of the file (BMP, JPG or JPEG, PNG, chosen by the extension; a
// relative name is found from the working folder), or a blank picture of
// `size` when it cannot be loaded. Safe from any thread.
SmartPtr<Bitmap> CreateBitmap(const std::string& fileName, const Point& size);

class Icon : public smart_ptr::Obj {
public:
  // Orders sizes by width, then height.
  struct SizeOrder {
    bool operator()(const Point& a, const Point& b) const { return a.x != b.x ? a.x < b.x : a.y < b.y; }
  };

  // The standard icon (the Path does not influence it on this platform).
  static SmartPtr<Icon> Create(const Path& path);
  // The same, for a file Path of the text.
  static SmartPtr<Icon> Create(const std::string& path);
  // The icon of a running process's executable; empty when no process of
  // that id runs.
  static SmartPtr<Icon> Create(long processId);
  // The cached icon of the key; empty when there is none.
  static SmartPtr<Icon> Find(const std::string& typeName, int index);
  // Enters the icon into both caches; true only when both entries were new.
  static bool Insert(const SmartPtr<Icon>& icon);

  Icon(const std::string& typeName, int index);
  ~Icon() override;

  // The size and pixels of the picture at `position` in size order (0 the
  // smallest). A position outside the pictures gives (0, 0) and no pixels.
  Point GetIconSize(int position) const;
  const mem::MemoryAtomList& GetIconBmp(int position) const;

  const std::string& typeName() const { return mTypeName; }
  int index() const { return mIndex; }
  // The CRC-16 of the 32 x 32 pixels.
  int checksum() const { return mChecksum; }
  std::size_t pictureCount() const { return mPictures.size(); }

private:
  std::map<Point, mem::MemoryAtomList, SizeOrder> mPictures;
  std::string mTypeName;
  int mIndex;
  int mChecksum = 0;
};

}  // namespace hx::io
