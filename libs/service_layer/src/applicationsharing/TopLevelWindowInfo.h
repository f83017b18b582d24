#pragma once
// service::TopLevelWindowInfo: the abstract description of one top-level
// window of the local desktop (names, region, position, colours,
// transparency, owner, window-state flags), shared through SmartPtr; and
// its kinds of change, WindowChange. On this platform the one
// implementation is the single window of the whole desktop (SingleWindow).
//
// The base holds only the window type; the text forms and IsVisible are
// built from the virtual getters. No lock: the implementations say theirs.
#include "applicationsharing/WindowProperties.h"
#include "delegate/Obj.h"
#include "delegate/SmartPtr.h"
#include "graphic/Point.h"
#include "graphic/Rect.h"
#include "graphic/Region.h"

#include <cstdint>
#include <iosfwd>
#include <string>

namespace service {

class TopLevelWindowInfo : public hx::smart_ptr::Obj {
public:
  enum WindowChange : std::uint32_t {
    NoChange = 0,
    CreatedWindow = 0x1,
    RemovedWindow = 0x2,
    CreatedApplication = 0x4,
    RemovedApplication = 0x8,
    ChangedPosition = 0x10,
    ChangedRegion = 0x20,
    ChangedContent = 0x40,
    ChangedZValue = 0x80,
    ChangedTitle = 0x100,
    ChangedTransparency = 0x200,
    ChangedBackground = 0x400,
    EnterSizeMove = 0x800,
    ExitSizeMove = 0x1000,
    ChangedFocus = 0x2000,
    ChangedVisibility = 0x4000,
    ChangedWindowType = 0x8000,
    ChangedWorkspace = 0x10000,
    ChangedMemorySize = 0x20000,
    FilesDroped = 0x40000,
    StartUpdateSeq = 0x80000,
    StopUpdateSeq = 0x100000,
    ChangedWindowProperties = 0x87B0,
    AllChanged = 0x1FFFF,
  };

  TopLevelWindowInfo() = default;
  ~TopLevelWindowInfo() override;

  virtual std::uint32_t Update(int) = 0;
  // toString(), then the handle ("Id:") and z-value ("ZValue:") lines.
  virtual std::string toStringComplete() const;
  // The name line, the display area and whether the window is visible.
  virtual std::string toStringShort() const;
  // Name, file, class, capturing, display area, position, transparency and
  // type lines, and "is visible" when it is.
  virtual std::string toString() const;
  virtual void SetSyntheticColor(unsigned int color) = 0;
  virtual std::string GetFileName() const = 0;
  virtual const std::string& GetDesktopName() const = 0;
  virtual const std::string& GetWindowName() const = 0;
  virtual const std::string& GetClassName() const = 0;
  virtual bool AllowsSingleWindowCapturing() const = 0;
  virtual std::uint32_t getComposition() const = 0;
  // False without a region; with IS_TRANSPARENT, whether the transparency
  // is not 255; otherwise true.
  virtual bool IsVisible() const;
  virtual bool IsOwnApplicationWindow() const = 0;
  virtual bool HasInputFocus() const = 0;
  virtual std::uint32_t GetColorKey() const = 0;
  virtual unsigned char GetTransparency() const = 0;
  virtual unsigned int GetSystemWindowHandle() const = 0;
  virtual unsigned int GetOwnerWindow() const = 0;
  virtual std::uint64_t GetOwningProcess() const = 0;
  virtual std::uint64_t GetOwningThread() const = 0;
  virtual const hx::Region& GetWindowRegion() const = 0;
  virtual const hx::Point& GetWindowRegionOffset() const = 0;
  virtual const hx::Point& GetWindowPos() const = 0;
  virtual std::uint32_t GetBackgroundColor() const = 0;
  virtual std::uint32_t GetSyntheticColor() const = 0;
  virtual unsigned int GetZValue() const = 0;
  virtual hx::Rect GetDisplayArea() const = 0;
  virtual bool IsFirefox() const { return false; }
  virtual bool isFirefoxMenu() const { return false; }
  virtual bool IsWord2010() const { return false; }
  virtual bool IsFaces() const { return false; }
  virtual bool isValid() const = 0;
  virtual void SetTransparency(unsigned char transparency) = 0;
  virtual void SetClassName(const std::string& name) = 0;
  virtual void SetDesktopName(const std::string& name) = 0;
  virtual void SetClientRegion(const hx::Region& region) = 0;
  virtual void SetWindowRegion(const hx::Region& region) = 0;
  virtual void SetWindowPosition(const hx::Point& position) = 0;
  virtual void SetWindowRegionOffset(const hx::Point& offset) = 0;

  TopLevelWindowInfoType getWindowType() const { return mWindowType; }

  // A single window with the handle and the type IS_DESKTOP | IS_FAKE_WINDOW.
  static SmartPtr<TopLevelWindowInfo> Create(unsigned int handle);
  // True exactly for 0xFFFFFFFD and 0xFFFFFFFE.
  static bool isFakedWindowHandle(unsigned int handle);

protected:
  TopLevelWindowInfoType mWindowType = DEFAULT;
};

// The change's name, or "unknown TopLevelWindowInfo_WindowChange id (<n>)".
std::ostream& operator<<(std::ostream& os, TopLevelWindowInfo::WindowChange change);
// One word naming a change exactly; any other word sets failbit and leaves
// `change` unchanged.
std::istream& operator>>(std::istream& is, TopLevelWindowInfo::WindowChange& change);

}  // namespace service
