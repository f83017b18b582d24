#include "transport/detection/OsSpecificDetectInternetSettingsInterface.h"

#include "transport/CreatorStack.h"

namespace sl {

namespace {

// Lives until the process ends.
CreatorStack<OsSpecificDetectInternetSettingsInterface>& gCurrentCreateMethods()
{
  static auto* registry = new CreatorStack<OsSpecificDetectInternetSettingsInterface>("the OS proxy source");
  return *registry;
}

}  // namespace

OsSpecificDetectInternetSettingsInterface::~OsSpecificDetectInternetSettingsInterface() = default;

OsSpecificDetectInternetSettingsInterface::Pointer OsSpecificDetectInternetSettingsInterface::createOsSpecificWrapper()
{
  return gCurrentCreateMethods().create();
}

void OsSpecificDetectInternetSettingsInterface::pushCreateOsSpecificWrapperMethod(Creator creator)
{
  gCurrentCreateMethods().push(creator);
}

void OsSpecificDetectInternetSettingsInterface::popCreateOsSpecificWrapperMethod() { gCurrentCreateMethods().pop(); }

}  // namespace sl
