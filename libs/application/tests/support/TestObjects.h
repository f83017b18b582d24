#pragma once
// Domain-object classes of the creator and repository tests: one per kind,
// each recording its hooks into a shared list of events.
#include "domainmodel/DomainObject.h"

#include <string>
#include <vector>

namespace application::testing {

// "<hook>:<identity>" in the order the hooks ran.
inline std::vector<std::string>& hookEvents()
{
  static std::vector<std::string> events;
  return events;
}

// The objects whose shutdown hook ran, in that order.
inline std::vector<const dm::DomainObject*>& shutdownOrder()
{
  static std::vector<const dm::DomainObject*> objects;
  return objects;
}

template <dm::DomainObjectBehaviour Kind>
class Recorded : public dm::DomainObjectTraits<Kind> {
public:
  void onCreationDone() override
  {
    dm::DomainObjectTraits<Kind>::onCreationDone();
    hookEvents().push_back("created:" + this->getIdentity());
  }
  void onShutdownBegin() override
  {
    dm::DomainObjectTraits<Kind>::onShutdownBegin();
    hookEvents().push_back("shutdown:" + this->getIdentity());
    shutdownOrder().push_back(this);
  }
};

#define NORVALE_TEST_OBJECT(Class, Kind, Type, Version)            \
  class Class : public ::application::testing::Recorded<Kind> {    \
  public:                                                          \
    static constexpr const char* cTypeName = Type;                 \
    static constexpr const char* cVersion = Version;               \
    std::string getType() const override { return cTypeName; }     \
    std::string getVersion() const override { return cVersion; }   \
  }

NORVALE_TEST_OBJECT(Gadget, dm::LocalObject, "Gadget", "1.0");
NORVALE_TEST_OBJECT(Lens, dm::LocalViewOfRemote, "Lens", "1.0");
NORVALE_TEST_OBJECT(Stored, dm::ServerStoredObject, "Stored", "1.0");
NORVALE_TEST_OBJECT(Published, dm::DistributedObject, "Published", "1.1");

}  // namespace application::testing
