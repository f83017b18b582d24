#pragma once
// nsvc::PeerAccount: which account of this machine a client's TCP connection
// belongs to. Every client is local, so its address tells nothing; the
// system knows the uid that owns each TCP socket of the network namespace,
// and the client's socket is the one whose own end is the connection's far
// end and whose far end is ours. An account is what one client cannot take
// from another: processes of one account may stop each other anyway.
//
// The kernel is asked for that one socket (socket diagnosis over netlink),
// so a lookup costs the same however many sockets the machine holds: the
// server asks on its network thread, and the listing of every socket
// (/proc/net/tcp), read where the kernel offers no such answer, grows with
// all of them.
//
// IPv4 only, as the listeners are. Any thread; each call asks afresh.
#include <cstdint>
#include <optional>
#include <string_view>

namespace nsvc {

class PeerAccount {
public:
  // The uid owning the client's end of the connection between
  // serverAddress:serverPort and clientAddress:clientPort (addresses in host
  // order), or empty when there is no such socket.
  // `listingPath` is read only where the kernel gives no answer.
  static std::optional<std::uint32_t> of(std::uint32_t serverAddress, std::uint16_t serverPort,
                                         std::uint32_t clientAddress, std::uint16_t clientPort,
                                         const char* listingPath = "/proc/net/tcp");
  // The same, looked up in a listing in the form of /proc/net/tcp.
  static std::optional<std::uint32_t> inListing(std::string_view listing, std::uint32_t serverAddress,
                                                std::uint16_t serverPort, std::uint32_t clientAddress,
                                                std::uint16_t clientPort);
};

}  // namespace nsvc
