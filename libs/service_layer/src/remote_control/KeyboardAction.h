#pragma once
// service::remote_control::KeyboardAction: one key going down or up at the
// remote side, as an X11 keysym with the character it produces. A plain
// copyable value without a lock; actions are copied between threads, queued
// and stored.
#include "remote_control/RemoteControlEnums.h"

#include <cstdint>
#include <iosfwd>

namespace service::remote_control {

// Values of KeyboardAction::mUnicode that stand for no character.
// The key produces no character (also keys pressed with Control).
constexpr std::uint32_t NOT_A_CHARACTER = 0xFFFF;
// A key of the key translation's special-key table: editing, cursor,
// function, keypad and modifier keys.
constexpr std::uint32_t MODIFIER_KEY = 0xE001;
// Reserved; nothing produces it.
constexpr std::uint32_t DEAD_CODE = 0xE000;
// The private-use codes that the markers occupy.
constexpr std::uint32_t LOWER_PUC = 0xE000;
constexpr std::uint32_t UPPER_PUC = 0xE002;

struct KeyboardAction {
  // Keysym cXK_VoidSymbol, no character, released, not synthetic.
  KeyboardAction() = default;
  KeyboardAction(std::uint32_t x11, std::uint32_t unicode, bool pressed, bool synthetic)
      : mX11(x11), mUnicode(unicode), mPressed(pressed), mSynthetic(synthetic)
  {
  }

  // The keysym: a value of X11 or any other keysym number.
  std::uint32_t mX11 = cXK_VoidSymbol;
  // One UTF-16 code unit of the produced character, or one of the markers.
  std::uint32_t mUnicode = NOT_A_CHARACTER;
  bool mPressed = false;
  // Made by the key translation from a viewer's key event; false for any
  // other origin, actions decoded from a peer included.
  bool mSynthetic = false;
};

// "pressed"/"released", " ", "synthetic"/"local", ", x11: ", the keysym by
// name, ", unicode: 0x" and the unicode value in lower-case hexadecimal; the
// stream is left in decimal mode.
std::ostream& operator<<(std::ostream& os, const KeyboardAction& action);

}  // namespace service::remote_control
