#include "domainmodel/product/ProductRole.h"
#include "domainmodel/product/ProductVersion.h"
#include "service/DomainObjectCreator.h"
#include "support/MainThreadQueue.h"
#include "support/TestObjects.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

using application::service::DomainObjectCreator;
using namespace application::testing;
namespace dm = application::dm;

// The three object creators as the builder fills them: the local types of
// this library and one test class of every other kind.
struct Registries {
  DomainObjectCreator local, distributed, server;
  Registries()
  {
    local.registerType<dm::ProductRole>();
    local.registerType<dm::ProductVersion>();
    local.registerType<Gadget>();
    local.registerType<Lens>();
    distributed.registerType<Published>();
    server.registerType<Stored>();
  }
};

// Every registered class: the object names its creator's type and version
// and is of a kind its registry holds.
void expectInvariant(DomainObjectCreator& creator, const std::set<int>& kinds)
{
  for (const std::string& type : creator.typeNames()) {
    SmartPtr<dm::DomainObject> made = creator.create(type);
    ASSERT_TRUE(made) << type;
    EXPECT_EQ(made->getType(), type);
    EXPECT_EQ(made->getVersion(), creator.versionOf(type)) << type;
    EXPECT_NE(made->getType(), "DomainObjectTraits");
    EXPECT_EQ(kinds.count(made->getBehaviour()), 1u) << type << " is of kind " << made->getBehaviour();
  }
}

TEST(DomainObjectCreator, EveryRegisteredClassMatchesItsCreatorAndRegistry)
{
  MainThreadQueue main;
  Registries r;
  expectInvariant(r.local, {dm::LocalObject, dm::LocalViewOfRemote});
  expectInvariant(r.distributed, {dm::DistributedObject});
  expectInvariant(r.server, {dm::ServerStoredObject});
  EXPECT_EQ(r.local.typeNames().size(), 4u);
}

TEST(DomainObjectCreator, LookupIsExactAndCaseSensitive)
{
  MainThreadQueue main;
  Registries r;
  SmartPtr<dm::DomainObject> first = r.local.create("ProductVersion");
  SmartPtr<dm::DomainObject> second = r.local.create("ProductVersion");
  ASSERT_TRUE(first && second);
  EXPECT_NE(first, second);
  EXPECT_EQ(first->refCount(), 1u) << "the caller holds the one reference";
  EXPECT_EQ(first->getIdentity(), "unknown") << "made, not configured";
  EXPECT_FALSE(first->isCreationDone());
  EXPECT_EQ(r.distributed.versionOf("Published"), "1.1");

  for (const char* name : {"productversion", "", "ProductVersion ", "Product", "Stored"}) {
    EXPECT_FALSE(r.local.create(name)) << "'" << name << "'";
    EXPECT_EQ(r.local.versionOf(name), "") << "'" << name << "'";
  }
  EXPECT_FALSE(r.server.create("Published"));
  EXPECT_EQ(r.server.versionOf("Published"), "");
}

class Replacement : public Recorded<dm::LocalObject> {
public:
  static constexpr const char* cTypeName = "Gadget";
  static constexpr const char* cVersion = "2.0";
  std::string getType() const override { return cTypeName; }
  std::string getVersion() const override { return cVersion; }
};

TEST(DomainObjectCreator, RegisteringANameAgainReplacesAndReleasesTheFirst)
{
  MainThreadQueue main;
  DomainObjectCreator local;
  SmartPtr<DomainObjectCreator::CreatorBase> first(new DomainObjectCreator::Creator<Gadget>());
  local.registerType(first);
  EXPECT_EQ(first->refCount(), 2u);
  local.registerType<Replacement>();
  EXPECT_EQ(first->refCount(), 1u);
  EXPECT_EQ(local.versionOf("Gadget"), "2.0");
  SmartPtr<dm::DomainObject> made = local.create("Gadget");
  EXPECT_EQ(made->getVersion(), "2.0");
  EXPECT_EQ(local.typeNames().size(), 1u);
  local.registerType(SmartPtr<DomainObjectCreator::CreatorBase>());
  EXPECT_EQ(local.typeNames().size(), 1u);
}

}  // namespace
