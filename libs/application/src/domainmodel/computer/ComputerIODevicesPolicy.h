#pragma once
// application::dm::ComputerIODevicesPolicy: what is done to the computer's
// input and output devices while a session shows its screen, a bit set
// that inquiries, assigned computers and the device policy carry. Only the
// single values have names; a combination prints as unknown. There is no
// value 8.
//
// Printed and parsed by name through cComputerIODevicesPolicy2String,
// case-sensitive: a word that is no name sets failbit and leaves the value.
#include "EnumNameTable.h"

#include <cstdint>
#include <iosfwd>

namespace application::dm {

enum ComputerIODevicesPolicy : std::int32_t {
  IODevicesDefault = 1,
  Viewable_noInput = 2,
  Blackscreen_noInput = 4,
  DisableWallpaper = 16,
  DisableEffects = 32,
};

extern const hx::EnumNameTable cComputerIODevicesPolicy2String;

std::ostream& operator<<(std::ostream& os, ComputerIODevicesPolicy value);
std::istream& operator>>(std::istream& is, ComputerIODevicesPolicy& value);

}  // namespace application::dm
