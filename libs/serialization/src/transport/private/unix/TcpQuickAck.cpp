#include "transport/private/unix/TcpQuickAck.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace sl {

bool TcpQuickAck::arm(int socket)
{
  const int on = 1;
  return ::setsockopt(socket, IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on) == 0;
}

}  // namespace sl
