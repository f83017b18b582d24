#include "os_abstraction/unix/NetworkInterfaces.h"

#include "unix/Replaceable.h"

#include <QNetworkInterface>

namespace service::platform {

namespace {
hx::platform::Replaceable<NetworkInterfaces> gInterfaces;
}

NetworkInterfaces::~NetworkInterfaces() = default;

std::vector<NetworkInterfaceEntry> NetworkInterfaces::allInterfaces()
{
  std::vector<NetworkInterfaceEntry> entries;
  for (const QNetworkInterface& found : QNetworkInterface::allInterfaces()) {
    NetworkInterfaceEntry entry;
    entry.hardwareAddress = found.hardwareAddress().toUtf8().toStdString();
    entry.flags = static_cast<unsigned>(found.flags().toInt());
    entries.push_back(entry);
  }
  return entries;
}

NetworkInterfaces& networkInterfaces() { return gInterfaces.get(); }

NetworkInterfaces* setNetworkInterfaces(NetworkInterfaces* list) { return gInterfaces.replace(list); }

}  // namespace service::platform
