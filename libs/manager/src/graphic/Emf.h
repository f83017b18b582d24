#pragma once
// hx::Emf: an enhanced metafile picture as a sharing peer sends it, the
// drawing of a window whose content is a metafile. The shared-screen model
// keeps the bytes, passes them on in its own serialisations and draws them
// into the screen image. This platform does not interpret the bytes:
// drawing a metafile paints the pause picture, scaled into its place.
//
// Wire form: the length as 4 bytes, least significant first, then the
// bytes.
//
// The pause picture is one bitmap for the whole process, loaded on the
// first BitBlt from kPausePicture (relative to the working directory, with
// the single-file bitmap constructor) and kept until the process ends.
//
// Metafiles are reference counted and shared through EmfPtr. Their own
// operations take no lock; the lock (hx::threading::Lockable) is there for
// their users.
#include "ErrorID.h"
#include "delegate/Obj.h"
#include "delegate/SmartPtr.h"
#include "graphic/Point.h"
#include "graphic/Rect.h"
#include "threading/Lockable.h"

#include <cstdint>
#include <memory>
#include <string>

namespace hx {

namespace configuration {
class PropertyStoreInterface;
}
namespace mem {
class MemoryAtomList;
}

class Bitmap;
class RelativeRectRegion;
class Emf;
using EmfPtr = SmartPtr<Emf>;

class Emf : public smart_ptr::Obj, public threading::Lockable {
public:
  // The most bytes a metafile holds.
  static constexpr std::uint32_t kMaxLength = std::uint32_t(1) << 28;
  static constexpr const char* kPausePicture = "assets/Pause.jpg";

  // An empty metafile: no bytes, length 0, no handle.
  Emf() = default;
  // Load(path); the result is not reported.
  explicit Emf(const std::string& path);
  Emf(const Emf&) = delete;
  Emf& operator=(const Emf&) = delete;
  ~Emf() override;

  // Reads the whole file. hx_CouldNotOpenFile when it does not open,
  // hx_CouldNotReadFile when its length cannot be told, hx_WrongFormat
  // beyond kMaxLength, sl_DataContentError when fewer bytes come than its
  // length; the metafile is empty after any failure.
  ErrorID Load(const std::string& path);
  // Appends the wire form.
  void serialize(mem::MemoryAtomList& out) const;
  // Replaces the bytes with the wire form at the front of the buffer. A
  // buffer that holds less than the length and the bytes it announces is
  // taken up entirely and leaves the metafile empty (sl_DataContentError).
  ErrorID deserialize(mem::MemoryAtomList& in);
  // The platform's handle for the bytes: a value with all bits set here.
  static std::uintptr_t SetEnhMetaFileBits(unsigned long size, const void* bytes);

  // Paints the pause picture scaled into (0, 0, size) moved by the target's
  // origin. Placement, flag and property store are not used here. Returns
  // whether the picture asks for periodic refreshing: never.
  bool BitBlt(Bitmap& target, const Point& size, const RelativeRectRegion& placement, bool flag,
              const configuration::PropertyStoreInterface* properties);
  // (0, 0, 0, 0) on this platform.
  Rect GetAbsolutePlacement(const Point& size, const Point& reference, const RelativeRectRegion& placement,
                            bool flag) const;

  const unsigned char* bytes() const { return m_bytes.get(); }
  std::uint32_t length() const { return m_length; }
  std::uintptr_t handle() const { return m_handle; }

private:
  void clear();

  std::unique_ptr<unsigned char[]> m_bytes;
  std::uint32_t m_length = 0;
  std::uintptr_t m_handle = 0;
};

}  // namespace hx
