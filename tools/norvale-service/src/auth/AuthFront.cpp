#include "auth/AuthFront.h"

#include "rpc/ResultCodes.h"
#include "rpc/RpcMessage.h"

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <boost/json/value.hpp>

namespace nsvc::auth {

namespace {
namespace json = boost::json;

constexpr std::string_view kLogin = "auth::loginViaUserCredentials";
constexpr std::string_view kLogoff = "auth::logoff";
constexpr std::string_view kIdentify = "auth::identify";
constexpr std::string_view kBlank = "********";

// The params as an array of `count` strings; empty for any other shape.
std::optional<std::vector<std::string>> strings(std::string_view params, std::size_t count)
{
  json::error_code error;
  const json::value value = json::parse(params, error);
  if (error || !value.is_array() || value.as_array().size() != count)
    return std::nullopt;
  std::vector<std::string> texts;
  for (const auto& item : value.as_array()) {
    if (!item.is_string())
      return std::nullopt;
    texts.emplace_back(item.as_string());
  }
  return texts;
}
}  // namespace

bool AuthFront::serves(std::string_view member) const
{
  return member == kLogin || member == kLogoff || member == kIdentify;
}

rpc::Served AuthFront::serve(std::uint64_t, std::string_view member, std::string_view params, const std::string& id)
{
  rpc::Served served;
  const auto reply = [&](std::optional<std::string> result, std::uint32_t refusal) {
    served.replies.push_back(result ? rpc::formatResult(id, *result) : rpc::formatError(id, refusal));
  };
  if (member == kLogin) {
    const auto texts = strings(params, 2);
    if (!texts)
      reply(std::nullopt, rpc::DataContentError);
    else
      reply(fixture_.login((*texts)[0], (*texts)[1]), rpc::WrongCredentials);
  } else if (member == kIdentify) {
    const auto texts = strings(params, 1);
    if (!texts)
      reply(std::nullopt, rpc::DataContentError);
    else
      reply(fixture_.identify((*texts)[0]), rpc::DoesNotExists);
  } else if (member == kLogoff) {
    reply(strings(params, 0) ? std::optional<std::string>("[]") : std::nullopt, rpc::DataContentError);
  } else {
    reply(std::nullopt, rpc::UnknownMethod);
  }
  return served;
}

std::optional<std::string> AuthFront::loggedParams(std::string_view member, std::string_view params) const
{
  if (member != kLogin)
    return std::nullopt;
  // The user name stays readable; everything else goes.
  json::error_code error;
  const json::value value = json::parse(params, error);
  json::array blanked;
  if (!error && value.is_array()) {
    for (const auto& item : value.as_array())
      blanked.push_back(blanked.empty() && item.is_string() ? item : json::value(json::string(kBlank)));
  }
  if (blanked.empty())
    blanked.push_back(json::string(kBlank));
  return json::serialize(blanked);
}

}  // namespace nsvc::auth
