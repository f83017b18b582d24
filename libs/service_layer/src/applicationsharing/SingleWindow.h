#pragma once
// service::SingleWindow: the one synthetic window that stands for the whole
// local desktop ("Super Single Window to rule them all"). Its region is the
// virtual display region of the display description at construction and its
// display area that region's bounding box; afterwards its values change only
// through its setters, which take no lock (the window list's owner
// serialises them).
#include "applicationsharing/TopLevelWindowInfo.h"

namespace service {

class SingleWindow : public TopLevelWindowInfo {
public:
  // Handle 1, type DEFAULT.
  SingleWindow();
  SingleWindow(unsigned int handle, TopLevelWindowInfoType type);
  ~SingleWindow() override;

  // Nothing; 0 (no change).
  std::uint32_t Update(int) override { return 0; }
  void SetSyntheticColor(unsigned int color) override { mSyntheticColor = color; }
  std::string GetFileName() const override { return mFileName; }
  const std::string& GetDesktopName() const override { return mDesktopName; }
  const std::string& GetWindowName() const override { return mWindowName; }
  const std::string& GetClassName() const override { return mClassName; }
  bool AllowsSingleWindowCapturing() const override { return true; }
  std::uint32_t getComposition() const override { return 1; }
  bool IsOwnApplicationWindow() const override { return false; }
  bool HasInputFocus() const override { return true; }
  std::uint32_t GetColorKey() const override { return 0; }
  unsigned char GetTransparency() const override { return mTransparency; }
  unsigned int GetSystemWindowHandle() const override { return mHandle; }
  unsigned int GetOwnerWindow() const override { return 0xFFFFFFFFu; }
  std::uint64_t GetOwningProcess() const override { return mOwningProcess; }
  std::uint64_t GetOwningThread() const override { return mOwningThread; }
  const hx::Region& GetWindowRegion() const override { return mWindowRegion; }
  const hx::Point& GetWindowRegionOffset() const override;
  const hx::Point& GetWindowPos() const override { return mWindowPosition; }
  std::uint32_t GetBackgroundColor() const override { return mBackgroundColor; }
  std::uint32_t GetSyntheticColor() const override { return mSyntheticColor; }
  unsigned int GetZValue() const override { return mZValue; }
  hx::Rect GetDisplayArea() const override { return mDisplayArea; }
  bool IsFirefox() const override { return true; }
  // False for the handles 0, 0xFFFFFFFE and 0xFFFFFFFF.
  bool isValid() const override;
  void SetTransparency(unsigned char transparency) override { mTransparency = transparency; }
  void SetClassName(const std::string& name) override { mClassName = name; }
  void SetDesktopName(const std::string& name) override { mDesktopName = name; }
  // Nothing.
  void SetClientRegion(const hx::Region&) override {}
  void SetWindowRegion(const hx::Region& region) override { mWindowRegion = region; }
  void SetWindowPosition(const hx::Point& position) override { mWindowPosition = position; }
  // Nothing.
  void SetWindowRegionOffset(const hx::Point&) override {}

private:
  std::uint64_t mOwningProcess = 0;
  std::uint64_t mOwningThread = 0;
  unsigned int mHandle = 1;
  std::string mFileName;
  hx::Point mWindowPosition;
  hx::Region mWindowRegion;
  hx::Rect mDisplayArea;
  std::string mWindowName;
  std::uint32_t mBackgroundColor = 0;
  std::uint32_t mSyntheticColor = 0x7F7F7F7Fu;
  std::string mClassName;
  std::string mDesktopName;
  unsigned char mTransparency = 0;
  unsigned int mZValue = 1;
};

}  // namespace service
