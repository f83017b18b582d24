#include "transport/SocketInterface.h"

#include "transport/CreatorStack.h"

namespace sl {

namespace {

// Lives until the process ends.
CreatorStack<SocketInterface>& socketCreators()
{
  static auto* registry = new CreatorStack<SocketInterface>("socket");
  return *registry;
}

}  // namespace

SocketInterface::~SocketInterface() = default;

SocketInterface::Pointer SocketInterface::createSocketWrapper() { return socketCreators().create(); }

void SocketInterface::pushCreateSocketWrapperMethod(Creator creator) { socketCreators().push(creator); }

void SocketInterface::popCreateSocketWrapperMethod() { socketCreators().pop(); }

}  // namespace sl
