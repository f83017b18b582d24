#pragma once
// The words of a window that a page describes for itself: the decoration
// bits (CHROME, a page may combine them), the show states (STATE) and the
// window type names (TYPE). CHROME and STATE print and parse by name through
// the enumeration tables: where two names share a value the first one holds
// it, so SHOW_DEFAULT and its kin neither print nor parse; a value without a
// name prints as "unknown CHROME id (n)" or "unknown STATE id (n)", and a
// word that is no name sets the stream's failbit and leaves the value.
// Constants and read-only tables: any thread.
#include <cstdint>
#include <iosfwd>

namespace app_elements::window {

enum CHROME : std::uint32_t {
  NONE = 0,
  MAXIMIZABLE = 1,
  MINIMIZABLE = 2,
  RESIZABLE = 4,
  TOP_MOST = 8,
  PIXEL_TRANSPARENCY = 16,
  COLOR_KEYING = 32,
  WINDOW_TRANSPARENCY = 64,
  NO_SCROLL_BARS = 128,
  CLOSABLE = 256,
  NOT_CLICKABLE = 512,
};

enum STATE : std::uint32_t {
  IS_DEFAULT = 0,
  IS_HIDDEN = 1,
  IS_MINIMZED = 2,
  IS_MAXIMIZED = 4,
  IS_NORMAL = 8,
  IS_CLOSED = 256,
  SHOW_DEFAULT = 0,
  SHOW_MINIMZED = 2,
  SHOW_MAXIMIZED = 4,
  SHOW_NORMAL = 8,
  SHOW_HIDDEN = 1,
  IS_USER_DEFINED_MODE = 512,
  PRESERVE = 0x80000000,
};

std::ostream& operator<<(std::ostream& os, CHROME value);
std::istream& operator>>(std::istream& is, CHROME& value);
std::ostream& operator<<(std::ostream& os, STATE value);
std::istream& operator>>(std::istream& is, STATE& value);

// The window type names a page may ask for.
struct TYPE {
  static constexpr const char* NORMAL = "NORMAL";
  static constexpr const char* UTILITY = "UTILITY";
  static constexpr const char* LIGHTWEIGHT = "LIGHTWEIGHT";
  static constexpr const char* CHILD = "CHILD";
};

}  // namespace app_elements::window
