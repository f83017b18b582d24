#pragma once
// Test homes of the input objects, as a shared screen's peer would hold
// them: each records every request it receives with its arguments (one line
// per call), and the input control home sends the two events to its
// subscribers. Their wire type names are those of the viewer's objects
// ("InputControl", "PointerMouse"), with the server bit.
#include "remote_control/InputControlRMI.h"
#include "remote_control/PointerMouseRMI.h"

#include "presentation/AddressLabel.h"

#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace service::remote_control::testing {

class RequestLog {
public:
  template <class... A>
  void note(const char* method, const A&... args)
  {
    std::ostringstream line;
    line << method << "(";
    const char* separator = "";
    ((line << separator << text(args), separator = ", "), ...);
    line << ")";
    std::lock_guard<std::mutex> hold(mLock);
    mLines.push_back(line.str());
  }
  std::vector<std::string> lines() const
  {
    std::lock_guard<std::mutex> hold(mLock);
    return mLines;
  }
  std::size_t size() const { return lines().size(); }

private:
  static std::string text(const std::string& s) { return "'" + s + "'"; }
  static std::string text(const hx::Point& p) { return "(" + std::to_string(p.x) + "," + std::to_string(p.y) + ")"; }
  static std::string text(bool b) { return b ? "true" : "false"; }
  template <class T>
  static std::string text(const T& value)
  {
    return std::to_string(static_cast<long long>(value));
  }
  mutable std::mutex mLock;
  std::vector<std::string> mLines;
};

class InputControlServer : public InputControlRMI {
  SL_EXTERNIZABLE_CLASS(InputControlServer)
  SL_CREATABLE_CLASS(InputControlServer)

public:
  using SlBaseClass = InputControlRMI;
  static void reflectClass(sl::ClassRecipe<InputControlServer>& recipe) { recipe.behaviour(sl::IS_SERVER); }
  InputControlServer() : InputControlRMI(std::string("urpInputControl")) {}
  ~InputControlServer() override { disconnect_all(); }

  void controlKeyboardRequest(const std::string& userId, bool pressed, unsigned int unicode,
                              unsigned int x11) override
  {
    log.note("controlKeyboardRequest", userId, pressed, unicode, x11);
  }
  void controlMouseRequest(const std::string& userId, MODIFIERS modifiers, const hx::Point& pos, int wheel,
                           const std::string& creationTime, const std::string& comment) override
  {
    log.note("controlMouseRequest", userId, modifiers, pos, wheel, creationTime, comment);
  }
  void flushStateRequest(const std::string& userId) override { log.note("flushStateRequest", userId); }
  void onControlKeyboardEvent(const std::string&, bool, unsigned int, unsigned int) override {}
  void onControlMouseEvent(const std::string&, MODIFIERS, const hx::Point&, int, MOUSE_SHAPE_NAME) override {}

  void sendMouseEvent(const std::string& userId, MODIFIERS modifiers, const hx::Point& pos, int wheel,
                      MOUSE_SHAPE_NAME shape)
  {
    remoteInvoke(sl::AddressLabel(), &InputControlRMI::onControlMouseEvent, userId, modifiers, pos, wheel, shape);
  }
  void sendKeyboardEvent(const std::string& userId, bool pressed, unsigned int unicode, unsigned int x11)
  {
    remoteInvoke(sl::AddressLabel(), &InputControlRMI::onControlKeyboardEvent, userId, pressed, unicode, x11);
  }

  RequestLog log;
};

class PointerMouseServer : public PointerMouseRMI {
  SL_EXTERNIZABLE_CLASS(PointerMouseServer)
  SL_CREATABLE_CLASS(PointerMouseServer)

public:
  using SlBaseClass = PointerMouseRMI;
  static void reflectClass(sl::ClassRecipe<PointerMouseServer>& recipe) { recipe.behaviour(sl::IS_SERVER); }
  ~PointerMouseServer() override { disconnect_all(); }

  void pointerMouseRequest(const std::string& userDescription, MODIFIERS modifiers, const hx::Point& pos,
                           const std::string& creationTime, const std::string& comment) override
  {
    log.note("pointerMouseRequest", userDescription, modifiers, pos, creationTime, comment);
  }

  RequestLog log;
};

}  // namespace service::remote_control::testing
