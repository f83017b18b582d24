#include "html_control/WindowVocabulary.h"

#include "EnumNameTable.h"

#include <istream>
#include <ostream>

namespace app_elements::window {
namespace {

// In the order of declaration: of two names of one value the first holds it.
const hx::EnumNameTable CHROME2String HX_NAME_TABLE_INIT = hx::makeEnumNameTable({
    HX_ENUM_NAME(NONE),
    HX_ENUM_NAME(MAXIMIZABLE),
    HX_ENUM_NAME(MINIMIZABLE),
    HX_ENUM_NAME(RESIZABLE),
    HX_ENUM_NAME(TOP_MOST),
    HX_ENUM_NAME(PIXEL_TRANSPARENCY),
    HX_ENUM_NAME(COLOR_KEYING),
    HX_ENUM_NAME(WINDOW_TRANSPARENCY),
    HX_ENUM_NAME(NO_SCROLL_BARS),
    HX_ENUM_NAME(CLOSABLE),
    HX_ENUM_NAME(NOT_CLICKABLE),
});

const hx::EnumNameTable STATE2String HX_NAME_TABLE_INIT = hx::makeEnumNameTable({
    HX_ENUM_NAME(IS_DEFAULT),
    HX_ENUM_NAME(IS_HIDDEN),
    HX_ENUM_NAME(IS_MINIMZED),
    HX_ENUM_NAME(IS_MAXIMIZED),
    HX_ENUM_NAME(IS_NORMAL),
    HX_ENUM_NAME(IS_CLOSED),
    HX_ENUM_NAME(SHOW_DEFAULT),
    HX_ENUM_NAME(SHOW_MINIMZED),
    HX_ENUM_NAME(SHOW_MAXIMIZED),
    HX_ENUM_NAME(SHOW_NORMAL),
    HX_ENUM_NAME(SHOW_HIDDEN),
    HX_ENUM_NAME(IS_USER_DEFINED_MODE),
    HX_ENUM_NAME(PRESERVE),
});

hx::EnumReverseTable gChromeNames;
hx::EnumReverseTable gStateNames;

}  // namespace

std::ostream& operator<<(std::ostream& os, CHROME value)
{
  return hx::printEnumValue(os, CHROME2String, "CHROME", static_cast<int>(value));
}

std::istream& operator>>(std::istream& is, CHROME& value)
{
  return hx::parseEnumValueOf(is, CHROME2String, gChromeNames, value);
}

std::ostream& operator<<(std::ostream& os, STATE value)
{
  return hx::printEnumValue(os, STATE2String, "STATE", static_cast<int>(value));
}

std::istream& operator>>(std::istream& is, STATE& value)
{
  return hx::parseEnumValueOf(is, STATE2String, gStateNames, value);
}

}  // namespace app_elements::window
