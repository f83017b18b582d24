#pragma once
// service::platform::NetworkInterfaces: the machine's network interfaces as
// the MAC-address choice needs them: each one's hardware address text
// (hexadecimal pairs separated by ":") and its flags (Qt's
// QNetworkInterface flag values), in the order Qt lists them. Tests install
// a list of their own (setNetworkInterfaces).
//
// Safe from any thread; install and restore only while nobody else asks.
#include <string>
#include <vector>

namespace service::platform {

struct NetworkInterfaceEntry {
  std::string hardwareAddress;
  unsigned flags = 0;
};

class NetworkInterfaces {
public:
  // Qt's flag values that the choice looks at or logs.
  static constexpr unsigned cIsUp = 0x1;
  static constexpr unsigned cIsRunning = 0x2;
  static constexpr unsigned cIsLoopBack = 0x8;

  NetworkInterfaces() = default;
  NetworkInterfaces(const NetworkInterfaces&) = delete;
  NetworkInterfaces& operator=(const NetworkInterfaces&) = delete;
  virtual ~NetworkInterfaces();

  // QNetworkInterface::allInterfaces, in its order.
  virtual std::vector<NetworkInterfaceEntry> allInterfaces();
};

NetworkInterfaces& networkInterfaces();
// Installs `list` (nullptr: the real one) and returns the previous one,
// nullptr standing for the real one. The caller keeps ownership.
NetworkInterfaces* setNetworkInterfaces(NetworkInterfaces* list);

}  // namespace service::platform
