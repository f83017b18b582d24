#include "applicationsharing/WindowProperties.h"

#include "EnumNameTable.h"

#include <istream>
#include <iterator>
#include <ostream>

namespace service {

namespace {

const hx::EnumNameTable SHOW_STATE2String HX_NAME_TABLE_INIT = hx::makeEnumNameTable({
    HX_ENUM_NAME(NOT_INITIALIZED),
    HX_ENUM_NAME(SHOW_CONTENT),
    HX_ENUM_NAME(SHOW_SHAPE),
    HX_ENUM_NAME(HIDDEN),
});
hx::EnumReverseTable gShowStateNames;

struct FlagConstant {
  const char* name;
  TopLevelWindowInfoType value;
};

// The type record's constants point at these values, which therefore live
// as long as the program.
const TopLevelWindowInfoType gFlagValues[] = {
    DEFAULT,         IS_DESKTOP,      IS_TASKBAR,     IS_DIALOG,        IS_TRANSPARENT,        HAS_ALPHA_CHANNEL,
    HAS_COLOR_KEY,   IS_APPLICATION_WINDOW, IS_OWN_PROCESS_WINDOW, IS_TOP_MOST, IS_MINIMZED, IS_MAXIMIZED,
    IS_ENTER_MOVING, IS_LEAVE_MOVING, IS_ENTER_SIZING, IS_LEAVE_SIZING, IS_SHADOWED,         IS_FAKE_WINDOW,
};
const char* const gFlagNames[] = {
    "DEFAULT",         "IS_DESKTOP",      "IS_TASKBAR",      "IS_DIALOG",       "IS_TRANSPARENT",
    "HAS_ALPHA_CHANNEL", "HAS_COLOR_KEY", "IS_APPLICATION_WINDOW", "IS_OWN_PROCESS_WINDOW", "IS_TOP_MOST",
    "IS_MINIMZED",     "IS_MAXIMIZED",    "IS_ENTER_MOVING", "IS_LEAVE_MOVING", "IS_ENTER_SIZING",
    "IS_LEAVE_SIZING", "IS_SHADOWED",     "IS_FAKE_WINDOW",
};
static_assert(std::size(gFlagValues) == 18 && std::size(gFlagNames) == 18);

}  // namespace

std::ostream& operator<<(std::ostream& os, SHOW_STATE state)
{
  return hx::printEnumValue(os, SHOW_STATE2String, "SHOW_STATE", static_cast<int>(state));
}

std::istream& operator>>(std::istream& is, SHOW_STATE& state)
{
  return hx::parseEnumValueOf(is, SHOW_STATE2String, gShowStateNames, state);
}

std::atomic<std::uint32_t> WindowProperties::gInstance{0};

void WindowProperties::reflectClass(sl::ClassRecipe<WindowProperties>& recipe)
{
  recipe.property("m_windowRegion", &WindowProperties::m_windowRegion);
  recipe.property("m_position", &WindowProperties::m_position);
  recipe.property("m_showState", &WindowProperties::m_showState);
  recipe.property("m_colorFilter", &WindowProperties::m_colorFilter);
  recipe.property("m_fillColor", &WindowProperties::m_fillColor);
  recipe.property("mWindowTitle", &WindowProperties::mWindowTitle);
  recipe.property("mZLevel", &WindowProperties::mZLevel);
  recipe.property("mWindowId", &WindowProperties::mWindowId);
  recipe.property("mWindowState", &WindowProperties::mWindowState);
  const sl::TypeInfo* constant =
      sl::RpcProperty<TopLevelWindowInfoType, sl::TypeInfo::IS_STATIC | sl::TypeInfo::IS_CONST>::getStaticTypeInfo();
  for (std::size_t i = 0; i < std::size(gFlagValues); ++i) {
    recipe.record()->CreateAndAddPropertyInfo(gFlagNames[i], constant, reinterpret_cast<unsigned long>(&gFlagValues[i]),
                                              "");
  }
}

WindowProperties::WindowProperties() = default;

WindowProperties::WindowProperties(const hx::Region& region, unsigned int fillColor,
                                   const applicationsharing::ColorFilterUrpAdapter& colorFilter,
                                   TopLevelWindowInfoType windowState, const std::string& title, SHOW_STATE showState,
                                   int zLevel)
    : m_windowRegion(region),
      m_showState(showState),
      m_colorFilter(colorFilter),
      m_fillColor(fillColor),
      mWindowTitle(title),
      mZLevel(zLevel),
      mWindowId(gInstance.fetch_add(1) + 1),
      mWindowState(windowState)
{
  if (m_windowRegion.NumRects() != 0) {
    const hx::Rect box = m_windowRegion.GetRgnBox();
    m_position = hx::Point(box.left, box.top);
    m_windowRegion.OffsetRgn(hx::Point(-box.left, -box.top));
  }
}

WindowProperties::WindowProperties(const WindowProperties& other) = default;
WindowProperties& WindowProperties::operator=(const WindowProperties& other) = default;
WindowProperties::~WindowProperties() = default;

const sl::TypeInfo* WindowProperties::initTypeInfo() const { return getStaticTypeInfo(); }

}  // namespace service
