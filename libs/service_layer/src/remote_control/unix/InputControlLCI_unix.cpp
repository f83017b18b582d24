#include "remote_control/unix/InputControlLCI_unix.h"

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QGuiApplication>

#include <xcb/xproto.h>

#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace service::remote_control {

namespace {

// The lock modifiers that must not stop the hot key: CapsLock and NumLock
// (Mod2 on every common key map).
constexpr unsigned int cLockModifiers[] = {0, LockMask, Mod2Mask, LockMask | Mod2Mask};

// The X display of the Qt application, or null under another platform.
Display* applicationDisplay()
{
  auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  if (application == nullptr) return nullptr;
  auto* x11 = application->nativeInterface<QNativeInterface::QX11Application>();
  return x11 != nullptr ? x11->display() : nullptr;
}

}  // namespace

class InputControlLCI_unix::HotKeyFilter : public QAbstractNativeEventFilter {
public:
  explicit HotKeyFilter(InputControlLCI_unix& owner) : mOwner(owner) {}

  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
  {
    if (eventType != "xcb_generic_event_t" || mOwner.mGrabbedKey == 0) return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_KEY_PRESS) return false;
    const auto* press = static_cast<const xcb_key_press_event_t*>(message);
    if (press->detail != mOwner.mGrabbedKey) return false;
    // Only F12 alone: with Shift, Control or Alt it is an ordinary key.
    if ((press->state & ~static_cast<unsigned>(LockMask | Mod2Mask) & 0xff) != 0) return false;
    mOwner.mHotKeyEvent(false);
    return true;
  }

private:
  InputControlLCI_unix& mOwner;
};

InputControlLCI_unix::InputControlLCI_unix() = default;

InputControlLCI_unix::~InputControlLCI_unix()
{
  if (mFilter && QCoreApplication::instance() != nullptr)
    QCoreApplication::instance()->removeNativeEventFilter(mFilter.get());
  if (mGrabbedKey != 0) {
    if (Display* display = applicationDisplay()) {
      for (unsigned int modifiers : cLockModifiers)
        XUngrabKey(display, static_cast<int>(mGrabbedKey), modifiers, DefaultRootWindow(display));
      XFlush(display);
    }
  }
  disconnect_all();
}

void InputControlLCI_unix::getMousePos(hx::Point& position, bool& valid) const
{
  position = hx::Point(0, 0);
  valid = false;
}

InputControlLCI* InputControlLCI_unix::getSingleton_unix() { return InputControlLCI::getSingleton(); }

void InputControlLCI_unix::installEventHandlerForHotKey()
{
  if (mFilter || applicationDisplay() == nullptr) return;
  mFilter = std::make_unique<HotKeyFilter>(*this);
  QCoreApplication::instance()->installNativeEventFilter(mFilter.get());
}

void InputControlLCI_unix::registerHotKey()
{
  Display* display = applicationDisplay();
  if (display == nullptr || mGrabbedKey != 0) return;
  const KeyCode key = XKeysymToKeycode(display, XK_F12);
  if (key == 0) return;
  // The grab's result is not examined: when another client holds F12, the
  // hot key stays silent.
  for (unsigned int modifiers : cLockModifiers)
    XGrabKey(display, key, modifiers, DefaultRootWindow(display), False, GrabModeAsync, GrabModeAsync);
  XFlush(display);
  mGrabbedKey = key;
}

}  // namespace service::remote_control
