#pragma once
// service::remote_control::PointerMouseClientProxy: the viewer side of the
// pointer mouse, made by type name ("PointerMouse", client bits). It
// forwards pointer requests to the object's home, plain motion at most once
// per 30 ms and never for an unchanged position; a change of the buttons or
// modifiers always passes.
//
// Threads: no lock; the throttle serves one caller at a time.
#include "remote_control/MotionThrottle.h"
#include "remote_control/PointerMouseRMI.h"

namespace service::remote_control {

class PointerMouseClientProxy : public PointerMouseRMI {
  SL_EXTERNIZABLE_CLASS(PointerMouseClientProxy)
  SL_CREATABLE_CLASS(PointerMouseClientProxy)

public:
  using SlBaseClass = PointerMouseRMI;
  static void reflectClass(sl::ClassRecipe<PointerMouseClientProxy>& recipe);

  PointerMouseClientProxy();
  ~PointerMouseClientProxy() override;

  void pointerMouseRequest(const std::string& userDescription, MODIFIERS modifiers, const hx::Point& pos,
                           const std::string& creationTime, const std::string& comment) override;
  // True when a pointer request with these values is to be forwarded; it is
  // then remembered.
  bool setPointerRequest(MODIFIERS modifiers, const hx::Point& pos);

private:
  MotionThrottle mThrottle;
};

}  // namespace service::remote_control
