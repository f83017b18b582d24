#include "applicationsharing/TopLevelWindowInfo.h"

#include "EnumNameTable.h"
#include "applicationsharing/SingleWindow.h"

#include <istream>
#include <ostream>
#include <sstream>

namespace service {

namespace {

using TLWI = TopLevelWindowInfo;

const hx::EnumNameTable WindowChange2String HX_NAME_TABLE_INIT = hx::makeEnumNameTable({
    HX_ENUM_NAME(TLWI::NoChange),
    HX_ENUM_NAME(TLWI::CreatedWindow),
    HX_ENUM_NAME(TLWI::RemovedWindow),
    HX_ENUM_NAME(TLWI::CreatedApplication),
    HX_ENUM_NAME(TLWI::RemovedApplication),
    HX_ENUM_NAME(TLWI::ChangedPosition),
    HX_ENUM_NAME(TLWI::ChangedRegion),
    HX_ENUM_NAME(TLWI::ChangedContent),
    HX_ENUM_NAME(TLWI::ChangedZValue),
    HX_ENUM_NAME(TLWI::ChangedTitle),
    HX_ENUM_NAME(TLWI::ChangedTransparency),
    HX_ENUM_NAME(TLWI::ChangedBackground),
    HX_ENUM_NAME(TLWI::EnterSizeMove),
    HX_ENUM_NAME(TLWI::ExitSizeMove),
    HX_ENUM_NAME(TLWI::ChangedFocus),
    HX_ENUM_NAME(TLWI::ChangedVisibility),
    HX_ENUM_NAME(TLWI::ChangedWindowType),
    HX_ENUM_NAME(TLWI::ChangedWorkspace),
    HX_ENUM_NAME(TLWI::ChangedMemorySize),
    HX_ENUM_NAME(TLWI::FilesDroped),
    HX_ENUM_NAME(TLWI::StartUpdateSeq),
    HX_ENUM_NAME(TLWI::StopUpdateSeq),
    HX_ENUM_NAME(TLWI::ChangedWindowProperties),
    HX_ENUM_NAME(TLWI::AllChanged),
});
hx::EnumReverseTable gWindowChangeNames;

constexpr const char* cShortIndent = "    ";
constexpr const char* cIndent = "        ";

void writeNameLine(std::ostream& os, const TopLevelWindowInfo& window)
{
  os << cShortIndent << "Window '" << window.GetWindowName() << "' on '" << window.GetDesktopName() << "'";
}

}  // namespace

TopLevelWindowInfo::~TopLevelWindowInfo() = default;

std::string TopLevelWindowInfo::toString() const
{
  std::ostringstream os;
  writeNameLine(os, *this);
  os << '\n';
  os << cIndent << "Filename:     '" << GetFileName() << "'\n";
  os << cIndent << "Classname:    '" << GetClassName() << "'\n";
  os << cIndent << "Allow Single Capturing: " << (AllowsSingleWindowCapturing() ? 1 : 0) << '\n';
  os << cIndent << "Display Area: " << GetDisplayArea() << '\n';
  os << cIndent << "Position:     " << GetWindowPos() << '\n';
  os << cIndent << "Transparency: " << static_cast<unsigned>(GetTransparency()) << '\n';
  os << cIndent << "Type:         0x" << std::hex << static_cast<std::uint32_t>(mWindowType) << std::dec;
  if (IsVisible()) os << '\n' << cIndent << "is visible";
  return os.str();
}

std::string TopLevelWindowInfo::toStringShort() const
{
  std::ostringstream os;
  writeNameLine(os, *this);
  os << '\n' << cIndent << "Display Area: " << GetDisplayArea() << '\n';
  os << cIndent << (IsVisible() ? "is visible" : "is NOT visible");
  return os.str();
}

std::string TopLevelWindowInfo::toStringComplete() const
{
  std::ostringstream os;
  os << toString() << '\n';
  os << cIndent << "Id:           " << GetSystemWindowHandle() << '\n';
  os << cIndent << "ZValue:       " << GetZValue();
  return os.str();
}

bool TopLevelWindowInfo::IsVisible() const
{
  if (GetWindowRegion().NumRects() == 0) return false;
  if ((mWindowType & IS_TRANSPARENT) != 0) return GetTransparency() != 255;
  return true;
}

SmartPtr<TopLevelWindowInfo> TopLevelWindowInfo::Create(unsigned int handle)
{
  return SmartPtr<TopLevelWindowInfo>(new SingleWindow(handle, IS_DESKTOP | IS_FAKE_WINDOW));
}

bool TopLevelWindowInfo::isFakedWindowHandle(unsigned int handle) { return handle == 0xFFFFFFFDu || handle == 0xFFFFFFFEu; }

std::ostream& operator<<(std::ostream& os, TopLevelWindowInfo::WindowChange change)
{
  return hx::printEnumValue(os, WindowChange2String, "TopLevelWindowInfo_WindowChange", static_cast<int>(change));
}

std::istream& operator>>(std::istream& is, TopLevelWindowInfo::WindowChange& change)
{
  return hx::parseEnumValueOf(is, WindowChange2String, gWindowChangeNames, change);
}

}  // namespace service
