#include "control/StoreControl.h"

#include "control/CommandAnswer.h"

#include "auth/AuthFront.h"
#include "kvs/FieldsJson.h"
#include "kvs/KvsFront.h"
#include "rpc/ResultCodes.h"
#include "rpc/RpcServer.h"
#include "rpc/RpcServices.h"

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <boost/json/value.hpp>

#include <algorithm>
#include <array>
#include <chrono>

namespace nsvc::control {

namespace {
namespace json = boost::json;

// The fields each command takes.
constexpr std::array<CommandShape, 4> kShapes{{
  {"kvs.seed", {{{"key", FieldType::Text}, {"fields", FieldType::List}, {"lockCode", FieldType::Text}}}},
  {"kvs.dump", {}},
  {"kvs.failCreation",
   {{{"type", FieldType::Text}, {"nth", FieldType::Integer}, {"code", FieldType::IntegerOrText}}}},
  {"auth.fixture", {{{"file", FieldType::Text}}}},
}};

std::optional<std::uint32_t> codeOf(const json::value& value)
{
  if (value.is_string())
    return rpc::codeOf(value.as_string());
  if (value.is_int64() && value.as_int64() >= 0 && value.as_int64() <= UINT32_MAX)
    return static_cast<std::uint32_t>(value.as_int64());
  if (value.is_uint64() && value.as_uint64() <= UINT32_MAX)
    return static_cast<std::uint32_t>(value.as_uint64());
  return std::nullopt;
}

json::value parsedFields(const KeyValueStore::Fields& fields)
{
  return json::parse(kvs::fieldsJson(fields));
}
}  // namespace

std::optional<std::string> StoreControl::run(std::string_view line)
{
  const auto read = readShapedCommand(line, kShapes);
  if (!read)
    return std::nullopt;
  if (read->refusal)
    return read->refusal;
  const auto& command = read->command;
  const std::string& name = read->name;
  if (!targets_.rpc)
    return failure("the service runs no rpc listener");

  std::string answer;
  const auto onNetwork = [&](const std::function<std::string()>& work) {
    if (!targets_.onNetworkThread([&] { answer = work(); }))
      return failure("the service is stopping");
    return answer;
  };
  if (name == "kvs.seed") {
    KeyValueStore::Fields fields;
    if (const auto* given = command.if_contains("fields"); given && !kvs::fieldsOf(*given, fields))
      return failure("fields are [[name, value], ...] of texts");
    if (!command.contains("key"))
      return failure("kvs.seed needs a key");
    return onNetwork([&] {
      targets_.rpc->deliver(kvs::KvsFront::encode(
        targets_.kvs->store().seed(textField(command, "key"), fields, textField(command, "lockCode"))));
      return success();
    });
  }
  if (name == "kvs.dump") {
    return onNetwork([&] {
      json::array entries;
      for (const auto& entry : targets_.kvs->store().entries()) {
        json::object item{{"key", entry.key},
                          {"lockCode", entry.lockCode},
                          {"fields", parsedFields(entry.fields)},
                          {"subscriptions", entry.subscriptions}};
        if (entry.expiresAt)
          item["expiresAtMs"] =
            std::chrono::duration_cast<std::chrono::milliseconds>(entry.expiresAt->time_since_epoch()).count();
        entries.push_back(std::move(item));
      }
      json::array rules;
      for (const auto& rule : targets_.kvs->store().rules()) {
        json::array remove;
        for (const auto& field : rule.remove)
          remove.emplace_back(json::string(field));
        rules.push_back(json::object{{"connection", rule.connection},
                                     {"key", rule.key},
                                     {"lockCode", rule.lockCode},
                                     {"fields", parsedFields(rule.fields)},
                                     {"remove", std::move(remove)}});
      }
      return success({{"entries", std::move(entries)}, {"rules", std::move(rules)}});
    });
  }
  if (name == "kvs.failCreation") {
    const auto* nth = command.if_contains("nth");
    const auto* code = command.if_contains("code");
    const auto number = code ? codeOf(*code) : std::nullopt;
    if (!command.contains("type") || !nth || (nth->is_int64() && nth->as_int64() < 0) || !number)
      return failure("kvs.failCreation needs a type, an nth of 0 or more and a known code");
    const std::uint64_t count = nth->is_uint64() ? nth->as_uint64() : static_cast<std::uint64_t>(nth->as_int64());
    return onNetwork([&] {
      targets_.kvs->store().failCreation(textField(command, "type"), count, *number);
      return success();
    });
  }
  // auth.fixture: read here, so that the network thread waits for no file.
  std::string error;
  auto fixture = auth::AuthFixture::readFile(textField(command, "file"), &error);
  if (!fixture)
    return failure(error);
  return onNetwork([&] {
    targets_.auth->setFixture(std::move(*fixture));
    return success();
  });
}

}  // namespace nsvc::control
