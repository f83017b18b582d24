#pragma once
// service::WindowProperties: the reflected description of one window of a
// shared screen (region, position, show state, colour filter, fill colour,
// title, z-level, id and window-state flags); the property "m_properties" of
// every window node of the window tree. Also the show state SHOW_STATE and
// the window-state flags TopLevelWindowInfoType, whose names are wire
// vocabulary ("IS_MINIMZED" as spelled). The eighteen flag values stand in the
// type record as constants; a written value carries only the nine properties.
//
// An instance has no lock: the window node that holds it guards it. The id
// counter is atomic, so any thread may construct properties.
#include "Reflection.h"
#include "applicationsharing/ColorFilterUrpAdapter.h"
#include "graphic/Point.h"
#include "graphic/Region.h"
#include "presentation/IProperty.h"

#include <atomic>
#include <cstdint>
#include <iosfwd>
#include <string>

namespace service {

enum SHOW_STATE : std::int32_t {
  NOT_INITIALIZED = 0,
  SHOW_CONTENT = 1,
  SHOW_SHAPE = 2,
  HIDDEN = 4,
};

// The state's name, or "unknown SHOW_STATE id (<n>)".
std::ostream& operator<<(std::ostream& os, SHOW_STATE state);
// One word, one of the four names exactly (letter case counts); any other
// word sets failbit and leaves `state` unchanged.
std::istream& operator>>(std::istream& is, SHOW_STATE& state);

// A set of flags; bits 0 and 1 are never used.
enum TopLevelWindowInfoType : std::uint32_t {
  DEFAULT = 0,
  IS_DESKTOP = 0x4,
  IS_TASKBAR = 0x8,
  IS_DIALOG = 0x10,
  IS_TRANSPARENT = 0x20,
  HAS_ALPHA_CHANNEL = 0x40,
  HAS_COLOR_KEY = 0x80,
  IS_APPLICATION_WINDOW = 0x100,
  IS_OWN_PROCESS_WINDOW = 0x200,
  IS_TOP_MOST = 0x400,
  IS_MINIMZED = 0x800,
  IS_MAXIMIZED = 0x1000,
  IS_ENTER_MOVING = 0x2000,
  IS_LEAVE_MOVING = 0x4000,
  IS_ENTER_SIZING = 0x8000,
  IS_LEAVE_SIZING = 0x10000,
  IS_SHADOWED = 0x20000,
  IS_FAKE_WINDOW = 0x40000,
};

constexpr TopLevelWindowInfoType operator|(TopLevelWindowInfoType a, TopLevelWindowInfoType b)
{
  return static_cast<TopLevelWindowInfoType>(static_cast<std::uint32_t>(a) | static_cast<std::uint32_t>(b));
}

class WindowProperties : public sl::IProperty {
  SL_REFLECTED_CLASS(WindowProperties)
  SL_CREATABLE_CLASS(WindowProperties)
  using SlBaseClass = sl::IProperty;
  static void reflectClass(sl::ClassRecipe<WindowProperties>& recipe);

  // The form the type registry makes before reading a value: empty region,
  // position (0, 0), neutral filter, empty title, every number 0; takes no id.
  WindowProperties();
  // The region's bounding box gives the position, and the region is kept
  // relative to it (an empty region: position (0, 0)); the filter's values
  // are copied, its bytes are not; the id is the next of gInstance (1 first).
  WindowProperties(const hx::Region& region, unsigned int fillColor,
                   const applicationsharing::ColorFilterUrpAdapter& colorFilter, TopLevelWindowInfoType windowState,
                   const std::string& title, SHOW_STATE showState, int zLevel);
  WindowProperties(const WindowProperties& other);
  WindowProperties& operator=(const WindowProperties& other);
  ~WindowProperties() override;

  const sl::TypeInfo* initTypeInfo() const override;

  // Ids taken so far; 0 at program start.
  static std::atomic<std::uint32_t> gInstance;

  hx::Region m_windowRegion;
  hx::Point m_position;
  SHOW_STATE m_showState = NOT_INITIALIZED;
  applicationsharing::ColorFilterUrpAdapter m_colorFilter;
  unsigned int m_fillColor = 0;
  std::string mWindowTitle;
  int mZLevel = 0;
  unsigned int mWindowId = 0;
  TopLevelWindowInfoType mWindowState = DEFAULT;
};

}  // namespace service
