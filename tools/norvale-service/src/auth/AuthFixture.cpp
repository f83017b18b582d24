#include "auth/AuthFixture.h"

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <boost/json/value.hpp>

#include <array>
#include <fstream>
#include <set>
#include <sstream>

namespace nsvc::auth {

namespace {
namespace json = boost::json;

// The roles by bit, lowest first; a value travels as the names of its bits.
constexpr std::array<std::pair<std::uint32_t, std::string_view>, 3> kRoles{{
  {1, "localAdmin"},
  {2, "supporter"},
  {4, "supporterAdmin"},
}};
constexpr std::string_view kValueVersion = "1.0";

bool fail(std::string* error, std::string text)
{
  if (error)
    *error = std::move(text);
  return false;
}

bool member(const json::object& object, std::string_view key, std::string& out)
{
  const auto* value = object.if_contains(key);
  if (!value || !value->is_string())
    return false;
  out = std::string(value->as_string());
  return true;
}

bool roles(const json::object& object, std::uint32_t& out)
{
  const auto* value = object.if_contains("roles");
  if (!value || !value->is_array())
    return false;
  for (const auto& name : value->as_array()) {
    if (!name.is_string())
      return false;
    bool known = false;
    for (const auto& [bit, text] : kRoles)
      if (name.as_string() == text) {
        out |= bit;
        known = true;
      }
    if (!known)
      return false;
  }
  return true;
}

const json::array* listOf(const json::object& object, std::string_view key)
{
  const auto* value = object.if_contains(key);
  return value && value->is_array() ? &value->as_array() : nullptr;
}

json::array supporterValue(const AuthFixture::Supporter& supporter)
{
  json::array names;
  for (const auto& [bit, text] : kRoles)
    if (supporter.roles & bit)
      names.emplace_back(json::string(text));
  return json::array{json::string(kValueVersion), json::string(supporter.account),
                     json::string(supporter.displayName), json::string(supporter.phone), names};
}
}  // namespace

std::optional<AuthFixture> AuthFixture::read(std::string_view text, std::string* error)
{
  json::error_code parseError;
  const json::value value = json::parse(text, parseError);
  if (parseError || !value.is_object()) {
    fail(error, "the fixture is no JSON object");
    return std::nullopt;
  }
  const auto* companies = listOf(value.as_object(), "companies");
  const auto* supporters = listOf(value.as_object(), "supporters");
  if (!companies || !supporters) {
    fail(error, "the fixture needs the arrays \"companies\" and \"supporters\"");
    return std::nullopt;
  }
  AuthFixture fixture;
  std::set<std::string> accountIds, companyIds, accounts;
  for (const auto& item : *companies) {
    Company company;
    if (!item.is_object() || !member(item.as_object(), "accountId", company.accountId) ||
        !member(item.as_object(), "companyId", company.companyId) || !member(item.as_object(), "name", company.name) ||
        !member(item.as_object(), "email", company.email)) {
      fail(error, "a company needs the texts accountId, companyId, name and email");
      return std::nullopt;
    }
    if (!accountIds.insert(company.accountId).second || !companyIds.insert(company.companyId).second) {
      fail(error, "two companies have the account id or company ID of " + company.accountId);
      return std::nullopt;
    }
    fixture.companies_.push_back(std::move(company));
  }
  for (const auto& item : *supporters) {
    Supporter supporter;
    if (!item.is_object() || !member(item.as_object(), "account", supporter.account) ||
        !member(item.as_object(), "password", supporter.password) ||
        !member(item.as_object(), "displayName", supporter.displayName) ||
        !member(item.as_object(), "phone", supporter.phone) || !member(item.as_object(), "company", supporter.company) ||
        !roles(item.as_object(), supporter.roles)) {
      fail(error, "a supporter needs the texts account, password, displayName, phone and company, and known roles");
      return std::nullopt;
    }
    if (!accounts.insert(supporter.account).second) {
      fail(error, "two supporters have the account name " + supporter.account);
      return std::nullopt;
    }
    if (!accountIds.contains(supporter.company)) {
      fail(error, "the supporter " + supporter.account + " belongs to no listed company");
      return std::nullopt;
    }
    fixture.supporters_.push_back(std::move(supporter));
  }
  return fixture;
}

std::optional<AuthFixture> AuthFixture::readFile(const std::string& path, std::string* error)
{
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    fail(error, "cannot read the fixture " + path);
    return std::nullopt;
  }
  std::ostringstream text;
  text << file.rdbuf();
  return read(text.str(), error);
}

namespace {
json::array companyValue(const AuthFixture::Company& company, const std::vector<AuthFixture::Supporter>& supporters)
{
  json::array registered;
  for (const auto& supporter : supporters)
    if (supporter.company == company.accountId)
      registered.push_back(supporterValue(supporter));
  return json::array{json::string(kValueVersion), json::string(company.email), json::string(company.name), registered};
}

// Compares without leaving the position of the first difference in the time
// taken.
bool sameSecret(std::string_view a, std::string_view b)
{
  unsigned char difference = a.size() == b.size() ? 0 : 1;
  for (std::size_t i = 0; i < a.size(); ++i)
    difference |= static_cast<unsigned char>(a[i] ^ (b.empty() ? 0 : b[i % b.size()]));
  return difference == 0;
}
}  // namespace

std::optional<std::string> AuthFixture::login(std::string_view account, std::string_view password) const
{
  for (const auto& supporter : supporters_) {
    if (supporter.account != account)
      continue;
    if (!sameSecret(password, supporter.password))
      return std::nullopt;
    for (const auto& company : companies_)
      if (company.accountId == supporter.company)
        return json::serialize(json::array{json::string(company.accountId), json::string(company.companyId),
                                           supporterValue(supporter), companyValue(company, supporters_)});
  }
  return std::nullopt;
}

std::optional<std::string> AuthFixture::identify(std::string_view companyId) const
{
  for (const auto& company : companies_)
    if (company.companyId == companyId)
      return json::serialize(json::array{companyValue(company, supporters_)});
  return std::nullopt;
}

}  // namespace nsvc::auth
