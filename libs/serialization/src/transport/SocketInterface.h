#pragma once
// sl::SocketInterface: the connection strategy's only way to BSD sockets,
// so that tests can put a fake in its place. Instances come from the top
// creator of its stack (see CreatorStack.h); an empty stack gives an empty
// pointer and one LogError line.
//
// An instance belongs to the object that created it and is used on that
// object's thread; the registry is safe from any thread.
#include "delegate/Obj.h"
#include "delegate/SmartPtr.h"

#include <sys/socket.h>
#include <sys/types.h>

#include <cstddef>
#include <string>

namespace sl {

class SocketHandleSet;
struct SocketTimeValue;

class SocketInterface : public hx::smart_ptr::Obj {
public:
  using Pointer = hx::smart_ptr::SmartPtr<SocketInterface>;
  using Creator = Pointer (*)();

  ~SocketInterface() override;

  // The first address of the name as numeric text; false with the
  // resolver's log line, `address` untouched, when there is none.
  virtual bool resolveDNSName(const std::string& name, std::string& address) = 0;
  virtual int connect(int socket, const sockaddr* address, socklen_t length) = 0;
  // Waits until a handle below `count` of the sets is ready, as POSIX
  // select: a null or empty set is left out, a null time-out waits without
  // limit; afterwards each set holds its ready handles; the number of
  // ready entries, 0 on time-out, -1 with errno on failure.
  virtual int select(int count, SocketHandleSet* readSet, SocketHandleSet* writeSet, SocketHandleSet* errorSet,
                     const SocketTimeValue* timeout) = 0;
  virtual ssize_t send(int socket, const void* data, std::size_t length, int flags) = 0;
  virtual ssize_t recv(int socket, void* buffer, std::size_t length, int flags) = 0;

  static Pointer createSocketWrapper();
  static void pushCreateSocketWrapperMethod(Creator creator);
  static void popCreateSocketWrapperMethod();
};

}  // namespace sl
