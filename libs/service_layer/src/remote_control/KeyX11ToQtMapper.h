#pragma once
// service::remote_control::KeyX11ToQtMapper: the special keys of the key
// translation (editing, cursor, function, keypad and modifier keys), from
// Qt key code to the X11 keysym sent for it. Filled once in the constructor
// from a fixed table whose first row for a Qt key code wins, and read-only
// afterwards.
//
// The table is keyed by Qt key code alone, so the digit keys, "+", "-", ","
// and the multiplication and division signs send the keypad keysyms whether
// or not they come from the keypad. On Linux Qt reports the Ctrl key as
// Control and the Super key as Meta: Control sends Control_L and Meta sends
// Super_L. AltGr composes characters and has no row: what it composes
// arrives as text.
#include <cstdint>
#include <map>

namespace service::remote_control {

class KeyX11ToQtMapper {
public:
  KeyX11ToQtMapper();

  // Qt key code to keysym.
  const std::map<int, std::uint32_t>& map() const { return mMap; }

private:
  std::map<int, std::uint32_t> mMap;
};

}  // namespace service::remote_control
