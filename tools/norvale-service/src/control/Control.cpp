#include "control/Control.h"

#include "control/CommandAnswer.h"
#include "control/ControlCommand.h"
#include "detect/DetectPage.h"
#include "gateway/DestinationMap.h"
#include "relay/Relay.h"
#include "rpc/CallLog.h"
#include "rpc/ResultCodes.h"
#include "rpc/RpcScript.h"
#include "rpc/RpcServer.h"
#include "socks5/Socks5Front.h"
#include "web/WebDocuments.h"

#include <boost/json/serialize.hpp>
#include <boost/json/value.hpp>

#include <algorithm>

namespace nsvc::control {

namespace {
namespace json = boost::json;
using std::chrono::milliseconds;

// Longest wait for a text of the call log a command may ask for.
constexpr milliseconds kMaxLogWait{60'000};

json::array entriesOf(const std::vector<rpc::LogEntry>& entries)
{
  json::array list;
  for (const auto& entry : entries)
    list.push_back(json::object{{"connection", entry.connection},
                                {"name", entry.name},
                                {"direction", entry.direction},
                                {"timeMs", entry.timeMs},
                                {"text", entry.text}});
  return list;
}

std::optional<rpc::Fault::Kind> faultKind(std::string_view name)
{
  static const std::pair<std::string_view, rpc::Fault::Kind> kinds[] = {
    {"answer", rpc::Fault::Answer},     {"error", rpc::Fault::Error},       {"result", rpc::Fault::Result},
    {"none", rpc::Fault::NoAnswer},     {"close", rpc::Fault::Close},       {"notJson", rpc::Fault::NotJson},
    {"wrongShape", rpc::Fault::WrongShape}, {"unknownId", rpc::Fault::UnknownId}, {"twice", rpc::Fault::Twice},
  };
  for (const auto& [text, kind] : kinds)
    if (text == name)
      return kind;
  return std::nullopt;
}
}  // namespace

std::string Control::run(std::string_view line)
{
  if (targets_.more)
    if (auto answer = targets_.more(line))
      return *answer;
  std::string error;
  const auto command = readCommand(line, &error);
  if (!command) {
    if (targets_.log)
      targets_.log->add(0, "", "note", "control: " + error);
    return failure(error);
  }
  return execute(*command);
}

std::string Control::execute(const Command& command)
{
  const std::string& name = command.name;
  if (name == "ports") {
    json::object ports;
    for (const auto& [key, port] : targets_.ports)
      ports[key] = port;
    return success({{"ports", ports}});
  }
  if (auto answer = executeDetection(command))
    return *answer;
  if (name.rfind("rpc.", 0) == 0 || name == "clock") {
    if (!targets_.rpc)
      return failure("the service runs no rpc listener");
  }
  if (name == "rpc.fault") {
    const auto kind = faultKind(command.kind.empty() ? "answer" : command.kind);
    if (command.member.empty() || !kind)
      return failure("rpc.fault needs a member and a known kind");
    rpc::Fault fault;
    fault.kind = *kind;
    if (fault.kind == rpc::Fault::Error) {
      if (command.codeName) {
        const auto code = rpc::codeOf(*command.codeName);
        if (!code)
          return failure("unknown code name " + *command.codeName);
        fault.code = *code;
      } else if (command.code && *command.code >= 0 && *command.code <= UINT32_MAX) {
        fault.code = static_cast<std::uint32_t>(*command.code);
      } else {
        return failure("an error fault needs a code");
      }
    }
    if (fault.kind == rpc::Fault::Result) {
      if (!command.result)
        return failure("a result fault needs a result");
      fault.result = *command.result;
    }
    if (command.delayMs)
      fault.delay = milliseconds(std::max<std::int64_t>(0, *command.delayMs));
    if (command.count) {
      if (*command.count <= 0)
        return failure("count must be positive");
      fault.remaining = static_cast<std::size_t>(*command.count);
    }
    targets_.script->add(command.member, std::move(fault));
    return success();
  }
  if (name == "rpc.clear") {
    targets_.script->clear();
    return success();
  }
  if (name == "clock") {
    if (command.offsetMs)
      targets_.clock->setOffset(milliseconds(*command.offsetMs));
    if (command.stepMs)
      targets_.clock->step(milliseconds(*command.stepMs));
    if (command.freeze)
      targets_.clock->freeze(*command.freeze);
    // What the new time makes due (expired entries) happens at once.
    targets_.onNetworkThread([this] { targets_.rpc->tick(); });
    const auto [text, ms] = rpc::formatServerTime(targets_.clock->now());
    return success({{"time", text}, {"ms", ms}});
  }
  if (name == "log")
    return success({{"entries", entriesOf(targets_.log->entries())}});
  if (name == "log.clear") {
    targets_.log->clear();
    return success();
  }
  if (name == "log.wait") {
    const auto count = static_cast<std::size_t>(std::max<std::int64_t>(1, command.count.value_or(1)));
    const auto timeout = std::clamp(milliseconds(command.timeoutMs.value_or(5000)), milliseconds(0), kMaxLogWait);
    const auto found = targets_.log->waitFor(command.match, command.direction, count, timeout);
    if (found.size() < count)
      return json::serialize(json::object{{"ok", false}, {"error", "timeout"}, {"entries", entriesOf(found)}});
    return success({{"entries", entriesOf(found)}});
  }
  if (name == "rpc.call") {
    if (command.method.empty() || !command.params)
      return failure("rpc.call needs a method and params");
    std::optional<std::uint32_t> number;
    if (!targets_.onNetworkThread([&] { number = targets_.rpc->call(command.method, *command.params); }))
      return failure("the service is stopping");
    if (!number)
      return failure("nobody holds the endpoint of " + command.method);
    return success({{"id", *number}});
  }
  if (name == "rpc.cut" || name == "rpc.stall") {
    rpc::ConnectionSelector which{command.selectorName,
                                  static_cast<std::uint64_t>(std::max<std::int64_t>(0, command.connection.value_or(0)))};
    bool found = false;
    const bool ran = targets_.onNetworkThread([&] {
      found = name == "rpc.cut" ? targets_.rpc->cut(which) : targets_.rpc->stall(which, command.stalled.value_or(true));
    });
    if (!ran)
      return failure("the service is stopping");
    return found ? success() : failure("no such connection");
  }
  if (name.rfind("web.", 0) == 0) {
    if (!targets_.web)
      return failure("the service runs no web listener");
    if (name == "web.clear") {
      targets_.web->clear();
      return success();
    }
    if (name == "web.fetches")
      return success({{"fetches", targets_.web->fetches(command.path)}});
    WebAnswer answer;
    if (command.status) {
      if (*command.status < 100 || *command.status > 599)
        return failure("a status is 100 to 599");
      answer.status = static_cast<unsigned>(*command.status);
    }
    answer.headers = command.headers;
    answer.body = command.body;
    answer.delay = milliseconds(std::max<std::int64_t>(0, command.delayMs.value_or(0)));
    answer.closeWithoutAnswer = command.close.value_or(false);
    const std::string refused = targets_.web->set(command.path, std::move(answer));
    return refused.empty() ? success() : failure(refused);
  }
  if (name.rfind("socks.", 0) == 0) {
    if (!targets_.socks5)
      return failure("the service runs no SOCKS5 front");
    if (name == "socks.login") {
      targets_.socks5->setLogin(command.user, command.password);
      return success();
    }
    if (name == "socks.sshMode") {
      targets_.socks5->setSshMode(command.on.value_or(true));
      return success();
    }
    if (name == "socks.refuse") {
      if (command.destination.empty() || !command.code || *command.code < 0 || *command.code > 8)
        return failure("socks.refuse needs a destination and a code 0 to 8");
      targets_.socks5->refuse(command.destination, static_cast<std::uint8_t>(*command.code));
      return success();
    }
    json::array sessions;
    for (const auto& record : targets_.socks5->records()) {
      json::array offered;
      for (const auto method : record.methodsOffered)
        offered.push_back(method);
      sessions.push_back(json::object{{"number", record.number},
                                      {"methodsOffered", offered},
                                      {"methodChosen", record.methodChosen},
                                      {"user", record.user},
                                      {"passwordGiven", record.passwordGiven},
                                      {"destinationAsked", record.destinationAsked},
                                      {"destinationUsed", record.destinationUsed},
                                      {"reply", record.reply},
                                      {"bytesUp", record.bytesUp},
                                      {"bytesDown", record.bytesDown}});
    }
    return success({{"sessions", sessions}});
  }
  return failure("the service runs no listener for " + name);
}

// The detection peers and the gateway's mapping; empty for other commands.
std::optional<std::string> Control::executeDetection(const Command& command)
{
  const std::string& name = command.name;
  if (name == "relay.mode") {
    if (!targets_.relay)
      return failure("the service runs no relay");
    const auto mode = Relay::modeOf(command.kind);
    if (!mode)
      return failure("relay.mode needs a known kind");
    targets_.relay->setMode(*mode);
    return success();
  }
  if (name == "detect.set") {
    const auto answer = DetectPage::answerOf(command.kind);
    if (!answer)
      return failure("detect.set needs a known kind");
    const std::string refused = targets_.detect->set(command.scheme, command.method, *answer);
    return refused.empty() ? success() : failure(refused);
  }
  if (name == "detect.clear") {
    targets_.detect->clear();
    return success();
  }
  if (name == "gateway.map") {
    const std::string refused = command.target.empty() ? targets_.destinations->remove(command.destination)
                                                       : targets_.destinations->add(command.destination, command.target);
    return refused.empty() ? success() : failure(refused);
  }
  return std::nullopt;
}

}  // namespace nsvc::control
