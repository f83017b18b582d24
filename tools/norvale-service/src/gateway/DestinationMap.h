#pragma once
// Which loopback destination the tunnel gateway connects instead of the one
// a client asks for: the client's tunnel always asks for the fixed
// "127.0.0.1:443" on the gateway's host, which a test leads to its own
// sshd. Destinations without an entry are connected as asked.
//
// Thread-safe: the gateway reads it on the network thread, the control
// commands change it from any thread.
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

namespace nsvc::tunnel {
struct Destination;
}

namespace nsvc {

class DestinationMap {
public:
  // Leads `from` to `to`, both "host:port" texts that the gateway takes
  // (loopback only, tunnel::checkDestination); a later entry for the same
  // `from` replaces the earlier. Returns the reason when either is refused
  // (nothing changes then), else "".
  std::string add(std::string_view from, std::string_view to);

  // Drops the entry of `from`; returns the reason when `from` is no
  // destination the gateway takes, else "" (also when it had no entry).
  std::string remove(std::string_view from);

  // The destination to connect for `asked`: its entry's target, or itself.
  tunnel::Destination resolve(const tunnel::Destination& asked) const;

private:
  using Key = std::pair<std::string, unsigned>;
  mutable std::mutex mutex_;
  std::map<Key, Key> entries_;
};

}  // namespace nsvc
