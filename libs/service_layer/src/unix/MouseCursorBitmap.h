#pragma once
// service::MouseCursorBitmap: the picture of the remote mouse pointer that
// the window manager's painting blends into a composed remote screen, with
// its hot-spot offset and size. Every shape is drawn with the one standard
// picture "assets/StandardMouseCursor.bmp" (relative to the working folder,
// like the program's other assets), whose top-left corner is the hot spot.
// A missing or unreadable file is logged once, as an error, and the pointer
// is then drawn from an empty 32 x 32 bitmap.
//
// The process-wide instance is made on first use (GetDynamicSingletonPtr)
// under the singleton's lock and loads the picture once; afterwards it is
// only read, from any thread.
#include "ISingleton.h"
#include "delegate/SmartPtr.h"
#include "graphic/Point.h"
#include "graphic/Rect.h"
#include "remote_control/RemoteControlEnums.h"

namespace hx {
class Bitmap;
}

namespace service {

class MouseCursorBitmap : public hx::ISingleton<MouseCursorBitmap> {
public:
  static constexpr const char* cCursorPicture = "assets/StandardMouseCursor.bmp";

  // Registers itself as the instance when there is none, then Init.
  MouseCursorBitmap();
  ~MouseCursorBitmap() override;
  MouseCursorBitmap(const MouseCursorBitmap&) = delete;
  MouseCursorBitmap& operator=(const MouseCursorBitmap&) = delete;

  // Loads the picture; on failure logs it and takes an empty 32 x 32 bitmap.
  void Init();

  // The same picture for every shape.
  SmartPtr<hx::Bitmap> GetCursor(remote_control::MOUSE_SHAPE_NAME shape) const;
  // (0, 0) for every shape.
  hx::Point GetOffset(remote_control::MOUSE_SHAPE_NAME shape) const;
  // The picture's width and height.
  hx::Point GetSize(remote_control::MOUSE_SHAPE_NAME shape) const;
  // From the position to the position plus the picture's size (right and
  // bottom exclusive).
  hx::Rect CalcMouseRect(const hx::Point& pos, remote_control::MOUSE_SHAPE_NAME shape) const;

private:
  SmartPtr<hx::Bitmap> mCursor;
};

}  // namespace service
