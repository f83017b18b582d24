#include "os_abstraction/SystemAccount.h"

#include "Encrypt.h"
#include "StringUtils.h"
#include "presentation/Message.h"
#include "presentation/MessageScopes.h"

#include <utility>

namespace service {

SystemAccount::SystemAccount(std::string user, std::string pass, std::string dom)
    : userName(std::move(user)), password(std::move(pass)), domain(std::move(dom))
{
}

void SystemAccount::serialize(sl::Message& message) const
{
  sl::WriteComplexTypeScope scope(message, "SystemAccount");
  message.WriteString(userName);
  message.WriteString(hx::encrypt(password, cPasswordSeed));
  message.WriteString(domain);
}

sl::ISerializable* SystemAccount::deserialize(sl::Message& message)
{
  sl::ReadComplexTypeScope scope(message);
  message.ReadString(userName);
  std::string wire;
  message.ReadString(wire);
  password = std::str_trim(hx::decrypt(wire), " \n\r");
  message.ReadString(domain);
  return this;
}

bool SystemAccount::operator==(const SystemAccount& other) const
{
  return userName == other.userName && password == other.password && domain == other.domain;
}

}  // namespace service
