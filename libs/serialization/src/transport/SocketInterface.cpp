#include "transport/SocketInterface.h"

#include "transport/CreatorStack.h"

namespace sl {

namespace {

// Lives until the process ends.
CreatorStack<SocketInterface>& gCurrentCreateMethods()
{
  static auto* registry = new CreatorStack<SocketInterface>("socket");
  return *registry;
}

}  // namespace

SocketInterface::~SocketInterface() = default;

SocketInterface::Pointer SocketInterface::createSocketWrapper() { return gCurrentCreateMethods().create(); }

void SocketInterface::pushCreateSocketWrapperMethod(Creator creator) { gCurrentCreateMethods().push(creator); }

void SocketInterface::popCreateSocketWrapperMethod() { gCurrentCreateMethods().pop(); }

}  // namespace sl
