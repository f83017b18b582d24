#pragma once
// service::remote_control::mac_osx::QtKey2UnicodeAdapter: turns the Qt key
// events of the remote-screen widget into X11 keysym presses and releases
// for a remote keyboard, each press matched by a release of the same keysym
// (through its RemoteInputState). Every action it sends is synthetic.
//
// A press is translated in this order:
// - a key of the special-key table (KeyX11ToQtMapper) sends its keysym with
//   MODIFIER_KEY, whatever modifiers are held (Alt+F4 sends Alt_L, then F4);
// - with Control or Meta held, a key code of a Latin-1 letter sends its
//   lower-case keysym, another character key its own keysym, each with
//   NOT_A_CHARACTER; Qt's other keys send nothing then;
// - otherwise the key's text sends its first character's keysym with the
//   character's first UTF-16 code unit; AltGr compositions arrive this way
//   (the AltGr key itself sends nothing). No text, or a character without a
//   keysym (a lone surrogate half), sends nothing.
// The KeypadModifier takes no part. A key whose press sent nothing sends
// nothing on release either.
//
// Thread rule: the Qt main thread; the receiver is called synchronously
// from inside each operation. Not copyable. Destroying it sends no releases:
// a caller that wants no keys left down calls ReleaseAllKeys first.
#include "remote_control/RemoteInputState.h"

#include <QtCore/qnamespace.h>

#include <cstdint>
#include <memory>

class QKeyEvent;

namespace service::remote_control {
class ControlKeyboardInterface;
class KeyX11ToQtMapper;

namespace mac_osx {

class QtKey2UnicodeAdapter {
public:
  QtKey2UnicodeAdapter();
  ~QtKey2UnicodeAdapter();
  QtKey2UnicodeAdapter(const QtKey2UnicodeAdapter&) = delete;
  QtKey2UnicodeAdapter& operator=(const QtKey2UnicodeAdapter&) = delete;

  // Translates one key event: `press` true from the widget's key-press
  // handler, false from its key-release handler. A null event is ignored.
  void KeyEvent(ControlKeyboardInterface& keyboard, QKeyEvent* event, bool press);
  // RemoteInputState::PressKey, synthetic.
  void PressKey(ControlKeyboardInterface& keyboard, std::int32_t keyCode, std::uint32_t x11, std::uint32_t unicode);
  void ReleaseKey(ControlKeyboardInterface& keyboard, std::int32_t keyCode);
  void ReleaseAllKeys(ControlKeyboardInterface& keyboard);

  // The special-key table's keysym for a Qt key code; 0 when it has none.
  std::uint32_t getX11CodeFromQKeyCode(std::int32_t keyCode) const;
  // Shift_L for exactly Shift, Control_L for exactly Control, Super_L for
  // exactly Meta; 0 for anything else, combinations included.
  static std::uint32_t getUnicodeModifierFromQModifier(Qt::KeyboardModifiers modifiers);

private:
  std::unique_ptr<KeyX11ToQtMapper> mMapper;
  RemoteInputState mState;
};

}  // namespace mac_osx
}  // namespace service::remote_control
