#include "kvs/KvsFront.h"

#include "kvs/FieldsJson.h"
#include "rpc/ResultCodes.h"
#include "rpc/RpcMessage.h"

#include <boost/json/parse.hpp>
#include <boost/json/value.hpp>

#include <array>
#include <cstdint>

namespace nsvc::kvs {

namespace {
namespace json = boost::json;

enum class Method {
  Combine,
  CombineAndExpire,
  CombineAndRmWithLockCode,
  CombineAndRmAfterLogoff,
  Get,
  Subscribe,
  SubscribeWithLockCode,
  Unsubscribe,
  Remove,
  Expire,
};

// Each method with the number of params it takes.
struct MethodShape {
  std::string_view member;
  Method method;
  std::size_t params;
};
constexpr std::array<MethodShape, 10> kMethods{{
  {"kvs::combine", Method::Combine, 2},
  {"kvs::combine_and_expire", Method::CombineAndExpire, 3},
  {"kvs::combine_and_rm_w_lockCode", Method::CombineAndRmWithLockCode, 4},
  {"kvs::combine_and_rm_after_logoff", Method::CombineAndRmAfterLogoff, 4},
  {"kvs::get", Method::Get, 1},
  {"kvs::subscribe", Method::Subscribe, 1},
  {"kvs::subscribe_w_lockCode", Method::SubscribeWithLockCode, 2},
  {"kvs::unsubscribe", Method::Unsubscribe, 1},
  {"kvs::remove", Method::Remove, 1},
  {"kvs::expire", Method::Expire, 2},
}};

const MethodShape* shapeOf(std::string_view member)
{
  for (const auto& shape : kMethods)
    if (shape.member == member)
      return &shape;
  return nullptr;
}

bool text(const json::value& value, std::string& out)
{
  if (!value.is_string())
    return false;
  out = std::string(value.as_string());
  return true;
}

bool texts(const json::value& value, std::vector<std::string>& out)
{
  if (!value.is_array())
    return false;
  for (const auto& item : value.as_array()) {
    if (!item.is_string())
      return false;
    out.emplace_back(item.as_string());
  }
  return true;
}

bool seconds(const json::value& value, std::optional<std::uint32_t>& out)
{
  if (value.is_int64() && value.as_int64() >= 0 && value.as_int64() <= UINT32_MAX)
    out = static_cast<std::uint32_t>(value.as_int64());
  else if (value.is_uint64() && value.as_uint64() <= UINT32_MAX)
    out = static_cast<std::uint32_t>(value.as_uint64());
  else
    return false;
  return true;
}

// A request's params read by position; false for any other shape.
struct Request {
  KeyValueStore::Write write;  // key, lock code, fields, names, seconds
  std::vector<std::string> keys;
};

bool decode(Method method, const json::array& params, Request& request)
{
  auto& write = request.write;
  switch (method) {
  case Method::Combine:
    return text(params[0], write.key) && fieldsOf(params[1], write.fields);
  case Method::CombineAndExpire:
    return text(params[0], write.key) && fieldsOf(params[1], write.fields) && seconds(params[2], write.timeToLive);
  case Method::CombineAndRmWithLockCode:
  case Method::CombineAndRmAfterLogoff:
    return text(params[0], write.key) && text(params[1], write.lockCode) && fieldsOf(params[2], write.fields) &&
           texts(params[3], write.remove);
  case Method::Get:
  case Method::Subscribe:
  case Method::Unsubscribe:
    return text(params[0], write.key);
  case Method::SubscribeWithLockCode:
    return text(params[0], write.key) && text(params[1], write.lockCode);
  case Method::Remove:
    return texts(params[0], request.keys);
  case Method::Expire:
    return texts(params[0], request.keys) && seconds(params[1], write.timeToLive);
  }
  return false;
}

KeyValueStore::Result run(KeyValueStore& store, Method method, std::uint64_t connection, const std::string& id,
                          const Request& request)
{
  const auto& write = request.write;
  switch (method) {
  case Method::Combine:
  case Method::CombineAndExpire:
  case Method::CombineAndRmWithLockCode:
    return store.write(write);
  case Method::CombineAndRmAfterLogoff:
    return store.registerLogoffRule(connection, write);
  case Method::Get:
    return store.get(write.key);
  case Method::Subscribe:
    return store.subscribe(connection, id, write.key, std::nullopt);
  case Method::SubscribeWithLockCode:
    return store.subscribe(connection, id, write.key, write.lockCode);
  case Method::Unsubscribe:
    return store.unsubscribe(connection, write.key);
  case Method::Remove:
    return store.remove(request.keys);
  case Method::Expire:
    return store.expire(request.keys, *write.timeToLive);
  }
  return {};
}

bool answersFields(Method method)
{
  return method == Method::Get || method == Method::Subscribe || method == Method::SubscribeWithLockCode;
}
}  // namespace

KvsFront::KvsFront(KeyValueStore::Clock clock) : store_(std::move(clock)) {}

std::vector<rpc::Outgoing> KvsFront::encode(const std::vector<KeyValueStore::Push>& pushes)
{
  std::vector<rpc::Outgoing> texts;
  texts.reserve(pushes.size());
  for (const auto& push : pushes)
    texts.push_back({push.connection, push.id,
                     push.error ? rpc::formatError(push.id, push.error)
                                : rpc::formatResult(push.id, "[" + fieldsJson(push.fields) + "]")});
  return texts;
}

bool KvsFront::serves(std::string_view member) const
{
  return shapeOf(member) != nullptr;
}

rpc::Served KvsFront::serve(std::uint64_t connection, std::string_view member, std::string_view params,
                            const std::string& id)
{
  rpc::Served served;
  const MethodShape* shape = shapeOf(member);
  if (!shape) {
    served.replies.push_back(rpc::formatError(id, rpc::UnknownMethod));
    return served;
  }
  json::error_code error;
  const json::value list = json::parse(params, error);
  Request request;
  if (error || !list.is_array() || list.as_array().size() != shape->params ||
      !decode(shape->method, list.as_array(), request)) {
    served.replies.push_back(rpc::formatError(id, rpc::DataContentError));
    return served;
  }
  const auto result = run(store_, shape->method, connection, id, request);
  if (result.error)
    served.replies.push_back(rpc::formatError(id, result.error));
  else
    served.replies.push_back(rpc::formatResult(id, answersFields(shape->method) ? "[" + fieldsJson(result.fields) + "]"
                                                                                : std::string("[]")));
  served.pushes = encode(result.pushes);
  return served;
}

std::vector<rpc::Outgoing> KvsFront::ended(std::uint64_t connection)
{
  return encode(store_.connectionEnded(connection));
}

std::vector<rpc::Outgoing> KvsFront::tick()
{
  return encode(store_.sweep());
}

std::optional<std::string> KvsFront::loggedParams(std::string_view, std::string_view) const
{
  return std::nullopt;
}

}  // namespace nsvc::kvs
