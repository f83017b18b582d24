#include "transport/detection/DetectionInterface.h"

#include "transport/CreatorStack.h"

namespace sl {

namespace {

// Lives until the process ends.
CreatorStack<DetectionInterface>& gCurrentCreateMethods()
{
  static auto* registry = new CreatorStack<DetectionInterface>("detection");
  return *registry;
}

}  // namespace

DetectionInterface::~DetectionInterface() = default;

DetectionInterface::Pointer DetectionInterface::createDetection() { return gCurrentCreateMethods().create(); }

void DetectionInterface::pushCreateDetectionMethod(Creator creator) { gCurrentCreateMethods().push(creator); }

void DetectionInterface::popCreateDetectionMethod() { gCurrentCreateMethods().pop(); }

}  // namespace sl
