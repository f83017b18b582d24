#pragma once
// The log-in methods of the server endpoint, answered from an AuthFixture:
//
//   auth::loginViaUserCredentials [user, password]
//       -> [account id, company ID, supporter, company];
//          sl_WrongCredentials for an unknown user or a wrong password
//   auth::logoff []          -> [], also when nobody logged in
//   auth::identify [company ID] -> [company]; hx_DoesNotExists for an unknown ID
//
// with supporter = ["1.0", account name, display name, phone, [role names,
// lowest bit first]] and company = ["1.0", e-mail, name, [supporters]].
// Params of another shape get sl_DataContentError. A log-in request's
// password is blanked in the call log, whatever endpoint it is sent to.
// "auth::bindEndpoint" is the listener's own.
//
// Network thread only (RpcServices); the fixture is replaced there too.
#include "auth/AuthFixture.h"
#include "rpc/RpcServices.h"

namespace nsvc::auth {

class AuthFront : public rpc::RpcServices {
public:
  void setFixture(AuthFixture fixture) { fixture_ = std::move(fixture); }

  bool serves(std::string_view member) const override;
  rpc::Served serve(std::uint64_t connection, std::string_view member, std::string_view params,
                    const std::string& id) override;
  std::vector<rpc::Outgoing> ended(std::uint64_t) override { return {}; }
  std::vector<rpc::Outgoing> tick() override { return {}; }
  std::optional<std::string> loggedParams(std::string_view member, std::string_view params) const override;

private:
  AuthFixture fixture_;
};

}  // namespace nsvc::auth
