#pragma once
// service::TopLevelWindowInfoList: the list of top-level windows of the
// local desktop with its change signal, and the process-wide list object
// (GetDynamicSingleton, Delete). On this platform the list is
// OnlyOneWindowTLWIL: one synthetic window, handle 1, for the whole desktop.
//
// GetDynamicSingleton and Delete serialise on the singleton's recursive lock,
// so any thread may call them; the service layer's release calls Delete.
#include "applicationsharing/TopLevelWindowInfo.h"
#include "delegate/Signal.h"
#include "threading/ReaderWriterLockable.h"

#include <iosfwd>
#include <list>

namespace service {

class TopLevelWindowInfoList : public hx::threading::ReaderWriterLockable {
public:
  using WindowEvent =
      hx::delegate::signal<void(TopLevelWindowInfo::WindowChange, const SmartPtr<TopLevelWindowInfo>&)>;

  TopLevelWindowInfoList() = default;
  ~TopLevelWindowInfoList() override;

  // Replaces `handles` by the list's window handles.
  virtual void GetWindowList(std::list<unsigned int>& handles) const = 0;
  // The window of the handle; empty for an unknown handle.
  virtual SmartPtr<TopLevelWindowInfo> GetWindow(unsigned int handle) const = 0;
  virtual WindowEvent& getWindowEvent() = 0;
  virtual int RefreshWindows(int, unsigned int) = 0;
  // toStringShort() and a line end for every window of GetWindowList.
  virtual std::ostream& operator<<(std::ostream& os) const;

  // The list object, made on the first call.
  static TopLevelWindowInfoList* GetDynamicSingleton();
  // Deletes the list object if there is one; the next GetDynamicSingleton
  // makes a new one.
  static void Delete();
};

std::ostream& operator<<(std::ostream& os, const TopLevelWindowInfoList& list);

}  // namespace service
