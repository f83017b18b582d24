// The params of the key/value and log-in methods, as any client may send
// them: each input line is one request, its first byte choosing the method
// and the rest its params, served in order on one store (so that later
// lines meet what earlier ones left: subscriptions, rules, entries). Every
// request must get exactly one reply under its own id, a result or an
// error, and every text sent must be one JSON object.
#include "auth/AuthFront.h"
#include "kvs/KvsFront.h"

#include <boost/json/parse.hpp>
#include <boost/json/value.hpp>

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

constexpr std::array<std::string_view, 14> kMembers{
  "kvs::combine",     "kvs::combine_and_expire", "kvs::combine_and_rm_w_lockCode", "kvs::combine_and_rm_after_logoff",
  "kvs::get",         "kvs::subscribe",          "kvs::subscribe_w_lockCode",      "kvs::unsubscribe",
  "kvs::remove",      "kvs::expire",             "auth::loginViaUserCredentials",  "auth::logoff",
  "auth::identify",   "kvs::combine_w_lockCode",
};

void checkText(const std::string& text)
{
  boost::json::error_code error;
  const auto value = boost::json::parse(text, error);
  if (error || !value.is_object() || !value.as_object().contains("id"))
    __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  static const auto fixture = nsvc::auth::AuthFixture::read(
    R"({"companies":[{"accountId":"A","companyId":"C","name":"n","email":"e"}],)"
    R"("supporters":[{"account":"u","password":"p","displayName":"d","phone":"","roles":["supporter"],"company":"A"}]})",
    nullptr);
  auto now = std::chrono::system_clock::time_point{};
  nsvc::kvs::KvsFront kvs([&now] { return now; });
  nsvc::auth::AuthFront auth;
  auth.setFixture(*fixture);

  std::string_view input(reinterpret_cast<const char*>(data), size);
  for (std::uint32_t n = 0; !input.empty() && n < 64; ++n) {
    const auto end = input.find('\n');
    const std::string_view line = input.substr(0, end);
    input = end == std::string_view::npos ? std::string_view() : input.substr(end + 1);
    if (line.empty())
      continue;
    const std::string_view member = kMembers[static_cast<unsigned char>(line[0]) % kMembers.size()];
    const std::string id = "[\"c\"," + std::to_string(n) + "]";
    const std::uint64_t connection = 1 + static_cast<unsigned char>(line[0]) / kMembers.size() % 3;
    nsvc::rpc::RpcServices& services = kvs.serves(member) || member.rfind("kvs::", 0) == 0
                                         ? static_cast<nsvc::rpc::RpcServices&>(kvs)
                                         : auth;
    const auto served = services.serve(connection, member, line.substr(1), id);
    if (served.replies.size() != 1 || served.replies[0].find(",\"id\":" + id + "}") == std::string::npos)
      __builtin_trap();  // one reply, under the request's id
    checkText(served.replies[0]);
    for (const auto& push : served.pushes)
      checkText(push.text);
    auth.loggedParams(member, line.substr(1));
    now += std::chrono::seconds(static_cast<unsigned char>(line[0]));
    for (const auto& push : kvs.tick())
      checkText(push.text);
  }
  for (std::uint64_t connection = 1; connection <= 3; ++connection)
    for (const auto& push : kvs.ended(connection))
      checkText(push.text);
  return 0;
}
