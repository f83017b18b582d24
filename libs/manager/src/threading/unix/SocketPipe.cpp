#include "threading/unix/SocketPipe.h"

#include <sys/socket.h>
#include <unistd.h>

namespace hx::threading::posix {
namespace {
void closeDescriptor(int& fd)
{
  if (fd >= 0) ::close(fd);
  fd = -1;
}
}  // namespace

SocketPipe::SocketPipe() = default;

SocketPipe::~SocketPipe() { close(); }

bool SocketPipe::open()
{
  close();
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return false;
  mRead = ends[0];
  mWrite = ends[1];
  const int size = kBufferBytes;
  ::setsockopt(mRead, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
  ::setsockopt(mWrite, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
  return true;
}

void SocketPipe::closeReadEnd() { closeDescriptor(mRead); }

void SocketPipe::closeWriteEnd() { closeDescriptor(mWrite); }

void SocketPipe::close()
{
  closeReadEnd();
  closeWriteEnd();
}

}  // namespace hx::threading::posix
