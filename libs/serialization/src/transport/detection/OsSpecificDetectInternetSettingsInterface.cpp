#include "transport/detection/OsSpecificDetectInternetSettingsInterface.h"

#include "transport/CreatorStack.h"

namespace sl {

namespace {

// Lives until the process ends.
CreatorStack<OsSpecificDetectInternetSettingsInterface>& detectionCreators()
{
  static auto* registry = new CreatorStack<OsSpecificDetectInternetSettingsInterface>("the OS proxy source");
  return *registry;
}

}  // namespace

OsSpecificDetectInternetSettingsInterface::~OsSpecificDetectInternetSettingsInterface() = default;

OsSpecificDetectInternetSettingsInterface::Pointer OsSpecificDetectInternetSettingsInterface::createOsSpecificWrapper()
{
  return detectionCreators().create();
}

void OsSpecificDetectInternetSettingsInterface::pushCreateOsSpecificWrapperMethod(Creator creator)
{
  detectionCreators().push(creator);
}

void OsSpecificDetectInternetSettingsInterface::popCreateOsSpecificWrapperMethod() { detectionCreators().pop(); }

}  // namespace sl
