#include "remote_control/InputControlClientProxy.h"

#include "presentation/AddressLabel.h"

namespace service::remote_control {

InputControlClientProxy::InputControlClientProxy() = default;

InputControlClientProxy::InputControlClientProxy(const std::string& name) : InputControlRMI(name) {}

InputControlClientProxy::~InputControlClientProxy() { disconnect_all(); }

void InputControlClientProxy::reflectClass(sl::ClassRecipe<InputControlClientProxy>& recipe)
{
  sl::TypeInfo* record = recipe.record();
  record->mAnnotations[sl::TypeInfo::cDeclarationPath] =
      "libs/service_layer/src/remote_control/InputControlClientProxy";
  record->mAnnotations[sl::TypeInfo::cDeclarationLine] = "32";
  recipe.behaviour(sl::IS_PROXY | sl::IS_CLIENT);
}

void InputControlClientProxy::controlKeyboardRequest(const std::string& userId, bool pressed, unsigned int unicode,
                                                     unsigned int x11)
{
  setRequestingKeyboardUser(userId);
  remoteInvoke(sl::AddressLabel(), &InputControlRMI::controlKeyboardRequest, userId, pressed, unicode, x11);
}

void InputControlClientProxy::controlMouseRequest(const std::string& userId, MODIFIERS modifiers,
                                                  const hx::Point& pos, int wheel, const std::string& creationTime,
                                                  const std::string& comment)
{
  setRequestingMouseUser(userId);
  if (!setMouseRequest(modifiers, pos, wheel)) return;
  remoteInvoke(sl::AddressLabel(), &InputControlRMI::controlMouseRequest, userId, modifiers, pos, wheel,
               creationTime, comment);
}

void InputControlClientProxy::flushStateRequest(const std::string& userId)
{
  resetRequestingUser(std::string(userId));
  remoteInvoke(sl::AddressLabel(), &InputControlRMI::flushStateRequest, userId);
}

void InputControlClientProxy::onControlKeyboardEvent(const std::string& userId, bool pressed, unsigned int unicode,
                                                     unsigned int x11)
{
  setKeyboardEvent(userId, KeyboardAction(x11, unicode, pressed, false));
  remoteInvoke(sl::AddressLabel(), &InputControlRMI::onControlKeyboardEvent, userId, pressed, unicode, x11);
}

void InputControlClientProxy::onControlMouseEvent(const std::string& userId, MODIFIERS modifiers,
                                                  const hx::Point& pos, int wheel, MOUSE_SHAPE_NAME shape)
{
  const MouseAction& last = getMouse();
  if (pos == last.mPos && shape == last.mShape && modifiers == last.mModifiers && wheel == 0) return;
  const bool synthetic = userId == getOwnUserId();
  setMouseEvent(userId, MouseAction(modifiers, pos, wheel, shape, synthetic));
  remoteInvoke(sl::AddressLabel(), &InputControlRMI::onControlMouseEvent, userId, modifiers, pos, wheel, shape);
}

bool InputControlClientProxy::setMouseRequest(MODIFIERS modifiers, const hx::Point& pos, int wheel)
{
  return mThrottle.pass(modifiers, pos, wheel);
}

}  // namespace service::remote_control
