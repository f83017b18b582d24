#include "remote_control/InputControlRMI.h"

#include "presentation/RPC_Server.h"
#include "presentation/SerializationContext.h"
#include "threading/ReaderWriterHolds.h"

#include <deque>

namespace service::remote_control {

using hx::threading::WriteHold;

namespace {

// The constants a peer reads from the record: one per entry of a name
// table, holding its value. Kept for the process's life, as the record.
const int* constantSlot(int value)
{
  static std::deque<int> slots;
  slots.push_back(value);
  return &slots.back();
}

template <class Recipe>
void publishNameTable(Recipe& recipe, const char* name, const hx::EnumNameTable** table)
{
  recipe.staticProperty(name, table);
  for (const auto& [value, text] : **table) recipe.staticProperty(text, constantSlot(value));
}

}  // namespace

const hx::EnumNameTable* InputControlRMI::cMouseShapeNames = &MOUSE_SHAPE_NAME2String;
const hx::EnumNameTable* InputControlRMI::cModifiers = &MODIFIERS2String;
const hx::EnumNameTable* InputControlRMI::cX11ToSymbolName = &X11ToString;

InputControlRMI::InputControlRMI() = default;

InputControlRMI::InputControlRMI(const std::string& name) : RecordingStreamSourceBase(name) {}

InputControlRMI::~InputControlRMI() = default;

void InputControlRMI::reflectClass(sl::ClassRecipe<InputControlRMI>& recipe)
{
  sl::TypeInfo* record = recipe.record();
  record->mAnnotations[sl::TypeInfo::cDeclarationPath] = "libs/service_layer/src/remote_control/InputControlRMI";
  record->mAnnotations[sl::TypeInfo::cDeclarationLine] = "131";
  recipe.behaviour(sl::IS_INTERFACE);
  recipe.method("controlKeyboardRequest", sl::METHOD_REQUEST, &InputControlRMI::controlKeyboardRequest);
  recipe.method("controlMouseRequest", sl::METHOD_REQUEST, &InputControlRMI::controlMouseRequest);
  recipe.method("flushStateRequest", sl::METHOD_REQUEST, &InputControlRMI::flushStateRequest);
  recipe.method("onControlMouseEvent", sl::METHOD_EVENT, &InputControlRMI::onControlMouseEvent);
  recipe.method("onControlKeyboardEvent", sl::METHOD_EVENT, &InputControlRMI::onControlKeyboardEvent);
  registerRecordingStreamSource(recipe);
  recipe.property("mLastMouseAction_mPos", &InputControlRMI::mLastMouseAction, &MouseAction::mPos);
  recipe.property("mLastMouseAction_mShape", &InputControlRMI::mLastMouseAction, &MouseAction::mShape);
  recipe.property("mLastMouseAction_mModifiers", &InputControlRMI::mLastMouseAction, &MouseAction::mModifiers);
  publishNameTable(recipe, "cMouseShapeNames", &cMouseShapeNames);
  publishNameTable(recipe, "cModifiers", &cModifiers);
  publishNameTable(recipe, "cX11ToSymbolName", &cX11ToSymbolName);
}

std::string InputControlRMI::getOwnUserId() const
{
  WriteHold hold(*this);
  if (mRpcServer) mOwnUserId = mRpcServer->getNetworkAddress();
  return mOwnUserId;
}

void InputControlRMI::controlKeyboard(const KeyboardAction& action)
{
  controlKeyboardRequest(getOwnUserId(), action.mPressed, action.mUnicode, action.mX11);
}

void InputControlRMI::controlMouse(const MouseAction& action)
{
  controlMouseRequest(getOwnUserId(), action.mModifiers, action.mPos, action.mWheel,
                      action.getCreationTime().ToISO8601_w_MS(true), action.getComment());
}

void InputControlRMI::flushState() { flushStateRequest(getOwnUserId()); }

void InputControlRMI::onSubscriberDisconnected(int channel, hx::ErrorID)
{
  std::string mouseHolder;
  std::string keyboardHolder;
  bool mouseGone = false;
  bool keyboardGone = false;
  {
    WriteHold hold(*this);
    const auto cameOver = [&](const std::string& user) {
      const auto found = mRequestingUsersChannels.find(user);
      return found != mRequestingUsersChannels.end() && found->second == channel;
    };
    mouseHolder = mRequestingMouseUser;
    keyboardHolder = mRequestingKeyboardUser;
    mouseGone = cameOver(mouseHolder);
    keyboardGone = cameOver(keyboardHolder);
  }
  if (mouseGone) flushStateRequest(mouseHolder);
  if (keyboardGone) flushStateRequest(keyboardHolder);
}

void InputControlRMI::setRequestingUser(std::string& role, const std::string& userId)
{
  const int channel = sl::SerializationContext::GetSerializationContext().GetCurrentChannel();
  WriteHold hold(*this);
  role = userId;
  mRequestingUsersChannels[userId] = channel;
}

void InputControlRMI::setRequestingMouseUser(const std::string& userId)
{
  setRequestingUser(mRequestingMouseUser, userId);
}

void InputControlRMI::setRequestingKeyboardUser(const std::string& userId)
{
  setRequestingUser(mRequestingKeyboardUser, userId);
}

void InputControlRMI::resetRequestingMouseUser()
{
  WriteHold hold(*this);
  mRequestingMouseUser.clear();
}

void InputControlRMI::resetRequestingKeyboardUser()
{
  WriteHold hold(*this);
  mRequestingKeyboardUser.clear();
}

void InputControlRMI::resetRequestingUser(const std::string& userId)
{
  WriteHold hold(*this);
  if (mRequestingMouseUser == userId) mRequestingMouseUser.clear();
  if (mRequestingKeyboardUser == userId) mRequestingKeyboardUser.clear();
  mRequestingUsersChannels.erase(userId);
}

void InputControlRMI::setMouseEvent(const std::string& userId, const MouseAction& action)
{
  {
    WriteHold hold(*this);
    mLastMouseAction = action;
    mLastMouseUser = userId;
  }
  mMouseActionEvent(action);
}

void InputControlRMI::setKeyboardEvent(const std::string& userId, const KeyboardAction& action)
{
  {
    WriteHold hold(*this);
    mLastKeyboardAction = action;
    mLastKeyboardUser = userId;
  }
  mKeyboardActionEvent(action);
}

std::map<std::string, std::int32_t> InputControlRMI::getRequestingUsersChannels() const
{
  WriteHold hold(*this);
  return mRequestingUsersChannels;
}

}  // namespace service::remote_control
