#pragma once
// service::remote_control::PointerMouseRMI: the reflected interface of the
// pointer mouse (peers know the type as "PointerMouse"), with which a viewer
// points at things on a shared screen without controlling it: its pointer
// position and buttons go to the screen's home with a readable description
// of who points ("login (host)"). One request, no events; this side keeps
// no state about other users' pointers.
//
// Threads: no lock is taken; the request is sent from the caller's thread.
#include "remote_control/MouseAction.h"

#include "presentation/IExternizable.h"

#include <string>

namespace service::remote_control {

class PointerMouseRMI : public sl::IExternizable {
  SL_EXTERNIZABLE_CLASS(PointerMouseRMI)

public:
  using SlBaseClass = sl::IExternizable;
  using SlCreatableClass = PointerMouseRMI;
  // Abstract: its factory makes nothing.
  static sl::ISerializable* CreateClass_(const std::string&, sl::BehaviourTraitsConstants, bool, unsigned int,
                                         unsigned int)
  {
    return nullptr;
  }
  static void reflectClass(sl::ClassRecipe<PointerMouseRMI>& recipe);

  // The object's path when its creator gives no name.
  static constexpr const char* cDefaultObjectName = "urpPointerMouse";

  PointerMouseRMI();
  ~PointerMouseRMI() override;

  virtual void pointerMouseRequest(const std::string& userDescription, MODIFIERS modifiers, const hx::Point& pos,
                                   const std::string& creationTime, const std::string& comment) = 0;
  // One pointer action: modifiers, position, creation time (ISO 8601 with
  // milliseconds, UTC) and comment; wheel, shape and synthetic flag are not
  // sent.
  virtual void pointerMouse(const MouseAction& action);
  // The process's login name, " (", the host name up to its first dot, ")".
  virtual std::string getUserDescr() const;
};

}  // namespace service::remote_control
