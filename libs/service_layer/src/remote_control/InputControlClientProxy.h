#pragma once
// service::remote_control::InputControlClientProxy: the viewer-side input
// control object, made by type name ("InputControl", client bits) on the
// viewer's RPC server. It forwards this side's keyboard and mouse requests
// to the object's home, plain mouse motion at most once per 30 ms and never
// for an unchanged position; it records which user asked for which device;
// and it takes the home's keyboard and mouse events, keeps the last of
// each, hands them to the viewer through the action signals and relays them
// to its own subscribers. A mouse event that repeats the last one is
// dropped; keyboard events never are.
//
// Threads: as InputControlRMI; the throttle is used without a lock (the
// viewer's requests come from one thread).
#include "remote_control/InputControlRMI.h"
#include "remote_control/MotionThrottle.h"

namespace service::remote_control {

class InputControlClientProxy : public InputControlRMI {
  SL_EXTERNIZABLE_CLASS(InputControlClientProxy)
  SL_CREATABLE_CLASS(InputControlClientProxy)

public:
  using SlBaseClass = InputControlRMI;
  static void reflectClass(sl::ClassRecipe<InputControlClientProxy>& recipe);

  InputControlClientProxy();
  explicit InputControlClientProxy(const std::string& name);
  ~InputControlClientProxy() override;

  void controlKeyboardRequest(const std::string& userId, bool pressed, unsigned int unicode,
                              unsigned int x11) override;
  void controlMouseRequest(const std::string& userId, MODIFIERS modifiers, const hx::Point& pos, int wheel,
                           const std::string& creationTime, const std::string& comment) override;
  void flushStateRequest(const std::string& userId) override;
  void onControlKeyboardEvent(const std::string& userId, bool pressed, unsigned int unicode,
                              unsigned int x11) override;
  void onControlMouseEvent(const std::string& userId, MODIFIERS modifiers, const hx::Point& pos, int wheel,
                           MOUSE_SHAPE_NAME shape) override;

  // True when a mouse request with these values is to be forwarded; it is
  // then remembered.
  bool setMouseRequest(MODIFIERS modifiers, const hx::Point& pos, int wheel);

private:
  MotionThrottle mThrottle;
};

}  // namespace service::remote_control
