#pragma once
// application::dm::LifeSignOfUser: the 32-bit life sign a user publishes.
// The low 16 bits hold exactly one main sign, the high 16 bits sub signs,
// each of which belongs to one main sign and goes when that main sign is
// replaced. A plain value; any thread.
#include <cstdint>

namespace application::dm {

using LifeSignOfUser = std::uint32_t;

enum LifeSignBits : std::uint32_t {
  // Main signs.
  ActiveDesktop = 0x1,   // the desktop is active and takes the input: dialogs can be shown
  SecurityScreen = 0x2,  // the desktop is active, input goes to a security screen
  LoginScreen = 0x4,     // no active desktop
  Disconnected = 0x8,    // the user is gone; the sub signs say why
  NotSubscribed = 0x10,  // the observer's subscription is not active
  // Sub signs of SecurityScreen and LoginScreen, without meaning here but
  // cleared with their main sign.
  SecurityScreenDetail = 0x10000,
  LoginScreenDetail1 = 0x20000,
  LoginScreenDetail2 = 0x40000,
  // Sub signs of Disconnected.
  HomeOffline = 0x80000,   // the owning process is not online
  Reboot = 0x100000,       // the computer restarts (set by peers only)
  LoggedOff = 0x200000,    // the user logs off or the program quits
  ValueMissing = 0x400000, // the observer holds no value of the user
};

constexpr std::uint32_t cMainLifeSignMask = 0xFFFF;

}  // namespace application::dm
