#include "XTestWindow.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>

namespace norvale::testing {

XTestWindow::XTestWindow(int x, int y, int width, int height) : mWidth(width), mHeight(height)
{
  mDisplay = XOpenDisplay(nullptr);
  if (mDisplay == nullptr) return;
  XSetWindowAttributes attributes{};
  attributes.override_redirect = True;
  attributes.background_pixel = 0;
  attributes.event_mask = KeyPressMask | ButtonPressMask | PointerMotionMask | ExposureMask | StructureNotifyMask;
  mWindow = XCreateWindow(mDisplay, DefaultRootWindow(mDisplay), x, y, static_cast<unsigned>(width),
                          static_cast<unsigned>(height), 0, CopyFromParent, InputOutput, CopyFromParent,
                          CWOverrideRedirect | CWBackPixel | CWEventMask, &attributes);
  XMapRaised(mDisplay, mWindow);
  XSync(mDisplay, False);
  for (;;) {
    XEvent event;
    XNextEvent(mDisplay, &event);
    if (event.type == MapNotify) break;
  }
  XSetInputFocus(mDisplay, mWindow, RevertToParent, CurrentTime);
  XSync(mDisplay, False);
  mReady = true;
}

XTestWindow::~XTestWindow()
{
  if (mDisplay != nullptr) XCloseDisplay(mDisplay);
}

void XTestWindow::paint(int variant)
{
  if (mDisplay == nullptr) return;
  const int w = mWidth, h = mHeight;
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(w) * h, 0);
  const std::uint32_t colours[3] = {0xFF0000, 0x00FF00, 0x0000FF};
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      std::uint32_t p = 0;
      if (y < h / 2) {
        // Tiles of 40 pixels, moving by the variant.
        p = colours[((x + 13 * variant) / 40 + (y / 40)) % 3];
      } else {
        // A gradient over the lower half, other for each variant.
        const std::uint32_t r = static_cast<std::uint32_t>(x * 255 / w);
        const std::uint32_t g = static_cast<std::uint32_t>((y - h / 2) * 255 / (h - h / 2));
        const std::uint32_t b = static_cast<std::uint32_t>((variant * 70) & 0xFF);
        p = (r << 16) | (g << 8) | b;
      }
      pixels[static_cast<std::size_t>(y) * w + x] = p;
    }
  }
  XImage* image = XCreateImage(mDisplay, DefaultVisual(mDisplay, DefaultScreen(mDisplay)), 24, ZPixmap, 0,
                               reinterpret_cast<char*>(pixels.data()), static_cast<unsigned>(w),
                               static_cast<unsigned>(h), 32, w * 4);
  GC gc = XCreateGC(mDisplay, mWindow, 0, nullptr);
  XPutImage(mDisplay, mWindow, gc, image, 0, 0, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h));
  XSetForeground(mDisplay, gc, 0xFFFFFF);
  const std::string text = "norvale " + std::to_string(variant);
  XDrawString(mDisplay, mWindow, gc, 10 + variant, h / 2 + 20, text.c_str(), static_cast<int>(text.size()));
  XFreeGC(mDisplay, gc);
  // The pixels belong to the vector, not to the image.
  image->data = nullptr;
  XDestroyImage(image);
  XSync(mDisplay, False);
}

void XTestWindow::pump()
{
  if (mDisplay == nullptr) return;
  while (XPending(mDisplay) > 0) {
    XEvent event;
    XNextEvent(mDisplay, &event);
    if (event.type == MappingNotify) {
      // A keycode the sender bound for a moment: look its keysym up anew.
      XRefreshKeyboardMapping(&event.xmapping);
    } else if (event.type == KeyPress) {
      char text[16];
      KeySym keysym = NoSymbol;
      XLookupString(&event.xkey, text, sizeof text, &keysym, nullptr);
      mKeys.push_back(keysym);
    } else if (event.type == ButtonPress) {
      mButtons.push_back({event.xbutton.button, event.xbutton.x_root, event.xbutton.y_root});
    } else if (event.type == MotionNotify) {
      mMotion = {event.xmotion.x_root, event.xmotion.y_root};
    }
  }
}

std::vector<unsigned long> XTestWindow::keys()
{
  pump();
  return mKeys;
}

std::vector<XTestWindow::Button> XTestWindow::buttons()
{
  pump();
  return mButtons;
}

std::pair<int, int> XTestWindow::lastMotion()
{
  pump();
  return mMotion;
}

void XTestWindow::clear()
{
  pump();
  mKeys.clear();
  mButtons.clear();
  mMotion = {-1, -1};
}

}  // namespace norvale::testing
