#include "control/ControlCommand.h"
#include "StringPairs.h"

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <boost/json/value.hpp>

#include <algorithm>
#include <array>

namespace nsvc::control {

namespace {
namespace json = boost::json;

// The fields each command takes.
struct Shape {
  std::string_view name;
  std::vector<std::string_view> fields;
};
const std::array<Shape, 21> kCommandShapes{{
  {"rpc.fault", {"member", "kind", "code", "result", "delayMs", "count"}},
  {"rpc.clear", {}},
  {"rpc.call", {"method", "params"}},
  {"rpc.cut", {"name", "connection"}},
  {"rpc.stall", {"name", "connection", "stalled"}},
  {"clock", {"offsetMs", "stepMs", "freeze"}},
  {"log", {}},
  {"log.clear", {}},
  {"log.wait", {"match", "direction", "count", "timeoutMs"}},
  {"web.set", {"path", "status", "headers", "body", "delayMs", "close"}},
  {"web.clear", {}},
  {"web.fetches", {"path"}},
  {"socks.login", {"user", "password"}},
  {"socks.refuse", {"destination", "code"}},
  {"socks.sshMode", {"on"}},
  {"socks.sessions", {}},
  {"relay.mode", {"kind"}},
  {"detect.set", {"scheme", "method", "kind"}},
  {"detect.clear", {}},
  {"gateway.map", {"destination", "target"}},
  {"ports", {}},
}};

bool fail(std::string* error, std::string text)
{
  if (error)
    *error = std::move(text);
  return false;
}

bool text(const json::value& value, std::string& out)
{
  if (!value.is_string())
    return false;
  out = std::string(value.as_string());
  return true;
}

bool number(const json::value& value, std::optional<std::int64_t>& out)
{
  if (value.is_int64())
    out = value.as_int64();
  else if (value.is_uint64() && value.as_uint64() <= static_cast<std::uint64_t>(INT64_MAX))
    out = static_cast<std::int64_t>(value.as_uint64());
  else
    return false;
  return true;
}

bool flag(const json::value& value, std::optional<bool>& out)
{
  if (!value.is_bool())
    return false;
  out = value.as_bool();
  return true;
}

bool headers(const json::value& value, Command& command)
{
  return readStringPairs(value, [&](std::string name, std::string text) {
    command.headers.emplace_back(std::move(name), std::move(text));
  });
}

bool field(std::string_view key, const json::value& value, Command& command)
{
  if (key == "member") return text(value, command.member);
  if (key == "kind") return text(value, command.kind);
  if (key == "path") return text(value, command.path);
  if (key == "method") return text(value, command.method);
  if (key == "body") return text(value, command.body);
  if (key == "password") return text(value, command.password);
  if (key == "destination") return text(value, command.destination);
  if (key == "match") return text(value, command.match);
  if (key == "direction") return text(value, command.direction);
  if (key == "name") return text(value, command.selectorName);
  if (key == "scheme") return text(value, command.scheme);
  if (key == "target") return text(value, command.target);
  if (key == "user") {
    command.hasUser = true;
    return text(value, command.user);
  }
  if (key == "code") {
    if (value.is_string()) {
      command.codeName = std::string(value.as_string());
      return true;
    }
    return number(value, command.code);
  }
  if (key == "count") return number(value, command.count);
  if (key == "delayMs") return number(value, command.delayMs);
  if (key == "offsetMs") return number(value, command.offsetMs);
  if (key == "stepMs") return number(value, command.stepMs);
  if (key == "status") return number(value, command.status);
  if (key == "timeoutMs") return number(value, command.timeoutMs);
  if (key == "connection") return number(value, command.connection);
  if (key == "stalled") return flag(value, command.stalled);
  if (key == "freeze") return flag(value, command.freeze);
  if (key == "close") return flag(value, command.close);
  if (key == "on") return flag(value, command.on);
  if (key == "headers") return headers(value, command);
  if (key == "params") {
    if (!value.is_array())
      return false;
    command.params = json::serialize(value);
    return true;
  }
  if (key == "result") {
    command.result = json::serialize(value);
    return true;
  }
  return false;
}
}  // namespace

std::optional<Command> readCommand(std::string_view line, std::string* error)
{
  json::error_code parseError;
  const json::value value = json::parse(line, parseError);
  if (parseError || !value.is_object()) {
    fail(error, "a command is one JSON object");
    return std::nullopt;
  }
  const auto& object = value.as_object();
  const auto* name = object.if_contains("cmd");
  if (!name || !name->is_string()) {
    fail(error, "the command has no \"cmd\" text");
    return std::nullopt;
  }
  const auto shape = std::find_if(kCommandShapes.begin(), kCommandShapes.end(),
                                  [&](const Shape& entry) { return entry.name == name->as_string(); });
  if (shape == kCommandShapes.end()) {
    fail(error, "unknown command " + json::serialize(*name));
    return std::nullopt;
  }
  Command command;
  command.name = std::string(shape->name);
  for (const auto& [key, member] : object) {
    if (key == "cmd")
      continue;
    const bool taken = std::find(shape->fields.begin(), shape->fields.end(), std::string_view(key)) != shape->fields.end();
    if (!taken || !field(key, member, command)) {
      fail(error, "the command " + command.name + " takes no field \"" + std::string(key) + "\" of this type");
      return std::nullopt;
    }
  }
  return command;
}

}  // namespace nsvc::control
