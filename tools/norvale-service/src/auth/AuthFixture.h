#pragma once
// The companies and supporters the log-in knows, read from a JSON text:
//
//   {"companies": [{"accountId": "...", "companyId": "...", "name": "...",
//                   "email": "..."}, ...],
//    "supporters": [{"account": "...", "password": "...",
//                    "displayName": "...", "phone": "...",
//                    "roles": ["supporter", ...], "company": "<accountId>"}]}
//
// Every member is required and a text, except "roles", an array of the
// names "localAdmin", "supporter" and "supporterAdmin" (bits 1, 2, 4). A
// fixture with another shape, an unknown role, two companies with the same
// account id or company ID, two supporters with the same account name, or a
// supporter of a company it does not list is refused as a whole.
//
// The passwords stay inside: nothing this class gives out carries one.
// Values; not thread-safe.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nsvc::auth {

class AuthFixture {
public:
  struct Company {
    std::string accountId, companyId, name, email;
  };
  struct Supporter {
    std::string account, password, displayName, phone;
    std::uint32_t roles = 0;
    std::string company;  // account id
  };

  // The empty fixture: every log-in is refused, no company is known.
  AuthFixture() = default;
  // Empty, with the reason in `error`, when the text is refused.
  static std::optional<AuthFixture> read(std::string_view json, std::string* error);
  static std::optional<AuthFixture> readFile(const std::string& path, std::string* error);

  // The log-in result [account id, company ID, supporter, company] as
  // compact JSON; empty for an unknown user or a wrong password.
  std::optional<std::string> login(std::string_view account, std::string_view password) const;
  // [company] for a company ID; empty when none has it.
  std::optional<std::string> identify(std::string_view companyId) const;

private:
  std::vector<Company> companies_;
  std::vector<Supporter> supporters_;
};

}  // namespace nsvc::auth
