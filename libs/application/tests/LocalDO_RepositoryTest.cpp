#include "domainmodel/product/ProductVersion.h"
#include "service/LocalDO_Repository.h"
#include "support/MainThreadQueue.h"
#include "support/TestObjects.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using application::service::DO_Repository;
using application::service::DomainObjectCreator;
using application::service::LocalDO_Repository;
using namespace application::testing;
namespace dm = application::dm;
using Events = std::vector<std::string>;

// Two setters of different argument types, to show the order they are used in.
class Pair : public Recorded<dm::LocalObject> {
public:
  static constexpr const char* cTypeName = "Pair";
  static constexpr const char* cVersion = "1.0";
  std::string getType() const override { return cTypeName; }
  std::string getVersion() const override { return cVersion; }
  void set(int number) { hookEvents().push_back("number:" + std::to_string(number)); }
  void set(const std::string& text) { hookEvents().push_back("text:" + text); }
};

// A creator that registers under one name but makes a class of another.
class Misnamed : public DomainObjectCreator::CreatorBase {
public:
  std::string getVersion() const override { return "1.0"; }
  std::string getType() const override { return "Alias"; }
  SmartPtr<dm::DomainObject> create() const override { return SmartPtr<dm::DomainObject>(new Gadget()); }
};

class LocalRepository : public ::testing::Test {
protected:
  LocalRepository()
  {
    hookEvents().clear();
    shutdownOrder().clear();
    repo.creator().registerType<Gadget>();
    repo.creator().registerType<Lens>();
    repo.creator().registerType<Pair>();
    repo.creator().registerType<dm::ProductVersion>();
  }
  ~LocalRepository() override
  {
    hookEvents().clear();
    shutdownOrder().clear();
  }

  // Addresses only; the repository never follows them.
  int facadeStandIn = 0, servicesStandIn = 0;
  DO_Repository* facade = reinterpret_cast<DO_Repository*>(&facadeStandIn);
  ::service::ServiceRepository* services = reinterpret_cast<::service::ServiceRepository*>(&servicesStandIn);
  MainThreadQueue main;
  LocalDO_Repository repo{facade, services};

  SmartPtr<dm::DomainObject> named(const std::string& identity)
  {
    SmartPtr<dm::DomainObject> object = repo.resolve("Gadget");
    object->setIdentity(identity);
    return object;
  }
};

TEST_F(LocalRepository, InstanceMakesLinksAndStartsAnObjectOnce)
{
  SmartPtr<dm::DomainObject> first = repo.instance("Gadget");
  SmartPtr<dm::DomainObject> second = repo.instance("Gadget");
  ASSERT_TRUE(first);
  EXPECT_EQ(first, second);
  EXPECT_EQ(first->getIdentity(), "Gadget");
  EXPECT_EQ(first->repository(), facade);
  EXPECT_EQ(first->serviceRepository(), services);
  EXPECT_EQ(hookEvents(), Events{"created:Gadget"});
  EXPECT_TRUE(repo.isCached("Gadget"));
}

TEST_F(LocalRepository, UnknownTypesGiveEmptyPointersAndAreAskedForAgain)
{
  EXPECT_FALSE(repo.instance("Stored"));
  EXPECT_FALSE(repo.instance("Stored"));
  EXPECT_FALSE(repo.isCached("Stored"));
  EXPECT_FALSE(repo.resolve("gadget"));
  EXPECT_FALSE((repo.create<Published>()));
  repo.creator().registerType<Published>();
  EXPECT_TRUE(repo.instance("Published"));
}

TEST_F(LocalRepository, AnObjectOfAnotherTypeThanAskedIsCachedUnderItsOwn)
{
  repo.creator().registerType(SmartPtr<DomainObjectCreator::CreatorBase>(new Misnamed()));
  EXPECT_FALSE(repo.instance("Alias"));
  EXPECT_TRUE(repo.isCached("Gadget"));
}

TEST_F(LocalRepository, TypedCreationConfiguresStartsAndDoesNotCache)
{
  SmartPtr<dm::ProductVersion> version = repo.create<dm::ProductVersion>(tirem::VersionInfo("15.0.3.120"));
  ASSERT_TRUE(version);
  EXPECT_EQ(version->getIdentity(), "ProductVersion");
  EXPECT_EQ(version->majorVersion(), 15);
  EXPECT_TRUE(version->isCreationDone());
  EXPECT_EQ(version->repository(), facade);
  EXPECT_FALSE(repo.find("ProductVersion"));
  EXPECT_NE(repo.create<dm::ProductVersion>(tirem::VersionInfo("15.0")), version);

  SmartPtr<Pair> pair = repo.create_w_name<Pair>("Pair~one", 7, std::string("seven"));
  ASSERT_TRUE(pair);
  EXPECT_EQ(hookEvents(), (Events{"number:7", "text:seven", "created:Pair~one"}));
  EXPECT_EQ(pair->serviceRepository(), services);
  EXPECT_FALSE(repo.find("Pair~one"));
  repo.add(pair);
  EXPECT_EQ(repo.find("Pair~one"), pair);
  EXPECT_NE(repo.create_w_name<Pair>("Pair~one"), pair);
}

TEST_F(LocalRepository, AddReplacesTheCacheEntryAndShutdownReachesBothNewestFirst)
{
  SmartPtr<dm::DomainObject> older = named("Gadget~x");
  SmartPtr<dm::DomainObject> newer = repo.resolve("Lens");
  newer->setIdentity("Gadget~x");
  EXPECT_EQ(repo.add(older), older);
  repo.add(newer);
  EXPECT_EQ(repo.find("Gadget~x"), newer);
  EXPECT_EQ(repo.getFromCache("Gadget~x"), newer);
  EXPECT_FALSE(repo.add(SmartPtr<dm::DomainObject>()));
  repo.shutdown();
  EXPECT_EQ(shutdownOrder(), (std::vector<const dm::DomainObject*>{newer.get(), older.get()}));
  EXPECT_FALSE(repo.find("Gadget~x"));
  EXPECT_EQ(older->refCount(), 1u) << "the repository let go";
}

TEST_F(LocalRepository, ListFindGivesCachedObjectsOnceInIdentityOrder)
{
  SmartPtr<dm::DomainObject> a = repo.add(named("A"));
  SmartPtr<dm::DomainObject> b = repo.add(named("B"));
  auto found = repo.find(std::deque<dm::Identity>{"B", "A", "B", "C"});
  ASSERT_TRUE(found);
  EXPECT_EQ(std::vector<SmartPtr<dm::DomainObject>>(found->begin(), found->end()),
            (std::vector<SmartPtr<dm::DomainObject>>{a, b}));
  EXPECT_TRUE(repo.find(std::deque<dm::Identity>{"C"})->empty());
}

TEST_F(LocalRepository, CleanUpDropsOnlyLocalViewsNobodyElseHolds)
{
  SmartPtr<dm::DomainObject> held = repo.instance("Lens");
  repo.add(named("Gadget~local"));
  {
    SmartPtr<dm::DomainObject> dropped = repo.resolve("Lens");
    dropped->setIdentity("Lens~unused");
    repo.add(dropped);
  }
  repo.cleanUpCache();
  EXPECT_FALSE(repo.isCached("Lens~unused"));
  EXPECT_TRUE(repo.isCached("Lens"));
  EXPECT_TRUE(repo.isCached("Gadget~local"));
  EXPECT_EQ(hookEvents(), (Events{"created:Lens", "shutdown:Lens~unused"}));
  EXPECT_EQ(held->refCount(), 3u);
}

TEST_F(LocalRepository, RemoveRunsTheHookAndRemoveFromCacheErasesByIdentity)
{
  SmartPtr<dm::DomainObject> kept = repo.add(named("K"));
  SmartPtr<dm::DomainObject> stranger = named("K");
  repo.removeFromCache(stranger);
  EXPECT_FALSE(repo.isCached("K"));
  EXPECT_TRUE(hookEvents().empty());
  // Still in the order list: the shutdown reaches it.
  repo.shutdown();
  EXPECT_EQ(hookEvents(), Events{"shutdown:K"});

  hookEvents().clear();
  SmartPtr<dm::DomainObject> gone = repo.add(named("G"));
  repo.remove(gone);
  EXPECT_EQ(hookEvents(), Events{"shutdown:G"});
  EXPECT_FALSE(repo.isCached("G"));
  EXPECT_EQ(gone->refCount(), 1u);
}

}  // namespace
