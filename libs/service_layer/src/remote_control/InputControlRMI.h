#pragma once
// service::remote_control::InputControlRMI: the reflected remote interface of
// the input control object (peers know the type as "InputControl"). Viewers
// ask the screen's home to inject keyboard and mouse input with three
// requests; the home tells every subscriber with two events which user moved
// the mouse or pressed a key. Every subscriber keeps who asked for the mouse
// and the keyboard (and over which channel), the last mouse and keyboard
// event and their users, and releases a departed subscriber's input.
// The five remote operations are implemented by a subclass (the client
// proxy); nothing here injects anything into the local system.
//
// The object is also a recordable stream source: a recording channel gets
// the replayed state and then every event, as a subscriber does.
//
// Threads: every operation that reads or changes the members takes the
// object's re-entrant reader/writer lock in write mode, except the getters
// returning references; signals are emitted and the virtual requests called
// only after the lock is released, so receivers may call back.
#include "recording/RecordingStreamSourceBase.h"
#include "remote_control/LocalInputControlInterface.h"

#include "EnumNameTable.h"
#include "graphic/Point.h"

#include <cstdint>
#include <map>
#include <string>

namespace service::remote_control {

class InputControlRMI : public recording::RecordingStreamSourceBase<LocalInputControlInterface> {
  SL_EXTERNIZABLE_CLASS(InputControlRMI)

public:
  using SlBaseClass = LocalInputControlInterface;
  using SlCreatableClass = InputControlRMI;
  // Abstract: its factory makes nothing.
  static sl::ISerializable* CreateClass_(const std::string&, sl::BehaviourTraitsConstants, bool, unsigned int,
                                         unsigned int)
  {
    return nullptr;
  }
  static void reflectClass(sl::ClassRecipe<InputControlRMI>& recipe);

  // The own user id before the object is attached to an RPC server.
  static constexpr const char* cNotInitializedUserId = "not_initalized";

  InputControlRMI();
  explicit InputControlRMI(const std::string& name);
  ~InputControlRMI() override;

  // ---- LocalInputControlInterface ----
  const MouseAction& getMouse() const override { return mLastMouseAction; }
  // The attached server's network address (taken over under the lock at
  // every call), "not_initalized" before any attachment.
  std::string getOwnUserId() const override;
  const std::string& getRequestingMouseUser() const override { return mRequestingMouseUser; }
  const std::string& getRequestingKeyboardUser() const override { return mRequestingKeyboardUser; }
  const std::string& getMouseUserEvent() const override { return mLastMouseUser; }
  const std::string& getKeyboardUserEvent() const override { return mLastKeyboardUser; }
  void controlKeyboard(const KeyboardAction& action) override;
  // The shape of the action is not sent.
  void controlMouse(const MouseAction& action) override;
  void flushState() override;

  // A role holder whose request came over `channel` is flushed (mouse
  // holder first, then keyboard holder); the error is not used.
  void onSubscriberDisconnected(int channel, hx::ErrorID error) override;

  // ---- the remote operations, in slot order ----
  virtual void controlKeyboardRequest(const std::string& userId, bool pressed, unsigned int unicode,
                                      unsigned int x11) = 0;
  virtual void controlMouseRequest(const std::string& userId, MODIFIERS modifiers, const hx::Point& pos,
                                   int wheel, const std::string& creationTime, const std::string& comment) = 0;
  virtual void flushStateRequest(const std::string& userId) = 0;
  virtual void onControlKeyboardEvent(const std::string& userId, bool pressed, unsigned int unicode,
                                      unsigned int x11) = 0;
  virtual void onControlMouseEvent(const std::string& userId, MODIFIERS modifiers, const hx::Point& pos, int wheel,
                                   MOUSE_SHAPE_NAME shape) = 0;

  // ---- bookkeeping for subclasses ----
  // The user takes the role; its channel entry becomes the channel of the
  // call being dispatched on this thread (-2 outside a call from a channel).
  void setRequestingMouseUser(const std::string& userId);
  void setRequestingKeyboardUser(const std::string& userId);
  // Clear one role; the channel entries stay.
  void resetRequestingMouseUser();
  void resetRequestingKeyboardUser();
  // The roles the user holds end, and its channel entry goes.
  void resetRequestingUser(const std::string& userId);
  // Record an event and emit it on the matching signal.
  void setMouseEvent(const std::string& userId, const MouseAction& action);
  void setKeyboardEvent(const std::string& userId, const KeyboardAction& action);

  // A copy of the channel entries (user id to channel).
  std::map<std::string, std::int32_t> getRequestingUsersChannels() const;
  const KeyboardAction& getKeyboard() const { return mLastKeyboardAction; }

  static const hx::EnumNameTable* cMouseShapeNames;
  static const hx::EnumNameTable* cModifiers;
  static const hx::EnumNameTable* cX11ToSymbolName;

protected:
  mutable std::string mOwnUserId = cNotInitializedUserId;
  std::map<std::string, std::int32_t> mRequestingUsersChannels;
  std::string mRequestingMouseUser;
  std::string mRequestingKeyboardUser;
  std::string mLastKeyboardUser;
  std::string mLastMouseUser;
  MouseAction mLastMouseAction;
  KeyboardAction mLastKeyboardAction;

private:
  void setRequestingUser(std::string& role, const std::string& userId);
};

}  // namespace service::remote_control
