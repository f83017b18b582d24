#pragma once
// sl::TcpQuickAck: has a TCP socket acknowledge what it received at once
// instead of holding the acknowledgement for an answer to carry. A peer
// with Nagle on (a SOCKS5 proxy relaying small writes, for one) sends its
// next small segment only once the previous one is acknowledged; when we
// have nothing to answer yet, the held acknowledgement leaves only with the
// kernel's delayed-ACK timer, 40 ms later, and the exchange stalls that long.
//
// Linux clears the setting on its own (it returns to delaying once the
// socket answers promptly), so it is armed again after every receive.
// An acknowledgement held at the time of the call leaves at once.
//
// Thread rule: none of its own; call it on the thread that runs the socket.
// Bad input: a closed or non-TCP descriptor makes `arm` return false and
// changes nothing.
namespace sl {

class TcpQuickAck {
public:
  static bool arm(int socket);
};

}  // namespace sl
