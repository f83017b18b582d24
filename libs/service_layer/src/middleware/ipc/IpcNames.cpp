#include "middleware/ipc/IpcNames.h"

#include "threading/SessionQueries.h"
#include "threading/Thread.h"
#include "transport/Url.h"

#include <QCoreApplication>

#include <arpa/inet.h>

#include <cstdio>
#include <sstream>

namespace service {

std::string endpointNameFrom(norvale::PrivilegeOfProcess privilege)
{
  const unsigned int session =
      privilege == norvale::STARTED_AS_SERVICE ? 0u : static_cast<unsigned int>(hx::threading::getStartSession());
  std::ostringstream privilegeText;
  privilegeText << privilege;
  const QByteArray application = QCoreApplication::applicationName().toUtf8();
  char buffer[cMaxEndpointNameLength + 2];
  buffer[sizeof(buffer) - 1] = '\0';
  std::snprintf(buffer, sizeof(buffer) - 1, "priv_%s_session_%u_app_%s", privilegeText.str().c_str(), session,
                application.constData());
  return buffer;
}

std::string tokenKeyOf(const std::string& key) { return key + "_token"; }

std::string serverHomeName() { return "local_server_" + std::to_string(hx::threading::GetCurrentProcessID()); }

std::string clientHomeName() { return "local_client_" + std::to_string(hx::threading::GetCurrentProcessID()); }

bool isLoopbackUrl(const sl::Url& url)
{
  in_addr address{};
  if (::inet_pton(AF_INET, url.getServer().c_str(), &address) != 1) return false;
  const int port = url.getPortAsInt();
  return (ntohl(address.s_addr) >> 24) == 127 && port > 0 && port <= 65535;
}

}  // namespace service
