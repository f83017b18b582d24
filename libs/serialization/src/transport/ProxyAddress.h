#pragma once
// sl::ProxyAddress: where a proxy is, as the host and the port text the
// detection found or the user typed. A plain value; no locking.
#include <string>

namespace sl {

struct ProxyAddress {
  std::string mProxyAddress;  // host name or address; empty when unknown
  std::string mProxyPort;     // decimal text; empty when unknown

  // Host, ":" and port; an empty address gives ":".
  std::string asString() const;
};

}  // namespace sl
