#pragma once
// service::remote_control::LocalInputControlInterface: what a viewer holds of
// the input control object of a shared screen. It feeds the viewer's own
// keyboard and mouse actions into the object, asks it to release whatever
// this side holds pressed, and offers the object's signals: the mouse
// actions of whoever controls the pointer (which the viewer follows), the
// keyboard actions, and every change of the link to the object's home.
// The viewer obtains it from the object it had its RPC server create by
// type name, through the private reflected method
// "getLocalInputControlInterface", which no peer can call.
//
// Threads: the object's own; the signals reach receivers on other threads
// as queued calls.
#include "remote_control/KeyboardAction.h"
#include "remote_control/MouseAction.h"

#include "delegate/Signal.h"
#include "presentation/IExternizable.h"

#include <string>

namespace service::remote_control {

class LocalInputControlInterface : public sl::IExternizable {
  SL_EXTERNIZABLE_CLASS(LocalInputControlInterface)

public:
  using SlBaseClass = sl::IExternizable;
  using SlCreatableClass = LocalInputControlInterface;
  // The class is abstract: its factory makes nothing.
  static sl::ISerializable* CreateClass_(const std::string&, sl::BehaviourTraitsConstants, bool, unsigned int,
                                         unsigned int)
  {
    return nullptr;
  }
  static void reflectClass(sl::ClassRecipe<LocalInputControlInterface>& recipe);

  LocalInputControlInterface() = default;
  explicit LocalInputControlInterface(const std::string& name) : IExternizable(name) {}
  ~LocalInputControlInterface() override = default;

  // Both emit the subscription-state signal after the base hook.
  void onObjectHomeConnected() override;
  void onObjectHomeDisconnected(hx::ErrorID error) override;

  virtual hx::delegate::signal0<>& getSubscribtionStateChangeEvent() { return mSubscribtionStateChangeEvent; }
  virtual const MouseAction& getMouse() const = 0;
  virtual std::string getOwnUserId() const = 0;
  virtual const std::string& getRequestingMouseUser() const = 0;
  virtual const std::string& getRequestingKeyboardUser() const = 0;
  virtual const std::string& getMouseUserEvent() const = 0;
  virtual const std::string& getKeyboardUserEvent() const = 0;
  // This side's own input, sent under this side's own user id.
  virtual void controlKeyboard(const KeyboardAction& action) = 0;
  virtual void controlMouse(const MouseAction& action) = 0;
  // Releases everything this side holds pressed.
  virtual void flushState() = 0;

  // The private reflected method: stores this interface's address (a null
  // out pointer is ignored).
  void getLocalInputControlInterface(LocalInputControlInterface** out);

  hx::delegate::signal0<> mSubscribtionStateChangeEvent;
  hx::delegate::signal1<const KeyboardAction&> mKeyboardActionEvent;
  hx::delegate::signal1<const MouseAction&> mMouseActionEvent;
};

}  // namespace service::remote_control
