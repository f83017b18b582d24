#include "unix/MouseCursorBitmap.h"

#include "graphic/Bitmap.h"
#include "log/FullLog.h"

namespace service {

MouseCursorBitmap::MouseCursorBitmap() { Init(); }

MouseCursorBitmap::~MouseCursorBitmap() = default;

void MouseCursorBitmap::Init()
{
  SmartPtr<hx::Bitmap> picture(new hx::Bitmap(hx::Point(0, 0), false));
  if (picture->LoadBMPFile(cCursorPicture, 1, 1, false) != hx::NoError) {
    HX_LOG(hx::LogError) << " Loading " << cCursorPicture << " failed; using empty Bitmap";
    picture = SmartPtr<hx::Bitmap>(new hx::Bitmap(32, 32, false, false));
  }
  mCursor = picture;
}

SmartPtr<hx::Bitmap> MouseCursorBitmap::GetCursor(remote_control::MOUSE_SHAPE_NAME) const { return mCursor; }

hx::Point MouseCursorBitmap::GetOffset(remote_control::MOUSE_SHAPE_NAME) const { return hx::Point(0, 0); }

hx::Point MouseCursorBitmap::GetSize(remote_control::MOUSE_SHAPE_NAME) const { return mCursor->GetSize(); }

hx::Rect MouseCursorBitmap::CalcMouseRect(const hx::Point& pos, remote_control::MOUSE_SHAPE_NAME shape) const
{
  const hx::Point size = GetSize(shape);
  return hx::Rect(pos.x, pos.y, pos.x + size.x, pos.y + size.y);
}

}  // namespace service
