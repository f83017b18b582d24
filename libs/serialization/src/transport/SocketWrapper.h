#pragma once
// sl::SocketWrapper: the production sl::SocketInterface, the POSIX calls
// with their results unchanged; it logs nothing of its own and holds no
// state. resolveDNSName gives the first IPv4 address only (the detection
// builds IPv4 routes). select waits with poll, so descriptors from 1024 on (the
// foundation raises the open-file limit) are waited for like any other.
#include "transport/SocketInterface.h"

namespace sl {

class SocketWrapper : public SocketInterface {
public:
  bool resolveDNSName(const std::string& name, std::string& address) override;
  int connect(int socket, const sockaddr* address, socklen_t length) override;
  int select(int count, SocketHandleSet* readSet, SocketHandleSet* writeSet, SocketHandleSet* errorSet,
             const SocketTimeValue* timeout) override;
  ssize_t send(int socket, const void* data, std::size_t length, int flags) override;
  ssize_t recv(int socket, void* buffer, std::size_t length, int flags) override;
};

// The production creator.
SocketInterface::Pointer createSocketWrapper();

}  // namespace sl
