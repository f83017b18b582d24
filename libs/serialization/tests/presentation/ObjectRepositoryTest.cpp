#include "presentation/ObjectRepository.h"

#include "delegate/HoldAlive.h"
#include "support/LogCapture.h"
#include "support/RemoteObjects.h"
#include "support/ThreadSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <random>
#include <sstream>
#include <thread>
#include <vector>

namespace {

using hx::smart_ptr::HoldAlive;
using sl::ObjectRepository;
using sl::testing::FooServer;
using sl::testing::Widget;

SmartPtr<Widget> widget(const std::string& path) { return SmartPtr<Widget>(new Widget(path)); }

TEST(ObjectRepository, FreshHoldsOnlyTheNullEntry)
{
  ObjectRepository repository;
  std::set<std::string> names;
  repository.getObjects(names);
  EXPECT_EQ(names, (std::set<std::string>{"NULL"}));
  EXPECT_EQ(repository.getXmlTypeOfObject("NULL"), "unknown object");
  EXPECT_EQ(repository.getXmlTypeOfObject("nobody"), "unknown object");
  HoldAlive hold;
  EXPECT_EQ(repository.getIExternizableInstance(hold, "NULL"), nullptr);
  EXPECT_EQ(repository.removeObject(hold, "NULL"), nullptr);
  repository.getObjects(names);
  EXPECT_TRUE(names.empty());
}

TEST(ObjectRepository, RegisterLookUpRenameRemove)
{
  ObjectRepository repository;
  SmartPtr<Widget> a = widget("dir/a");
  SmartPtr<Widget> twin = widget("dir/a");
  EXPECT_TRUE(repository.assignObject(a.get()));
  EXPECT_FALSE(repository.assignObject(twin.get()));
  EXPECT_FALSE(repository.assignObject(nullptr));
  HoldAlive hold;
  EXPECT_EQ(repository.getIExternizableInstance(hold, "dir/a"), a.get());
  EXPECT_EQ(hold.get(), static_cast<hx::smart_ptr::Obj*>(a.get()));
  EXPECT_EQ(repository.getXmlTypeOfObject("dir/a"), "Widget");

  SmartPtr<Widget> b = widget("dir/b");
  ASSERT_TRUE(repository.assignObject(b.get()));
  EXPECT_FALSE(repository.renameObject("dir/a", "dir/b", nullptr));
  EXPECT_EQ(repository.getIExternizableInstance_wo_IntegrityCheck("dir/a"), a.get());
  EXPECT_TRUE(repository.renameObject("dir/a", "dir/c", nullptr));
  EXPECT_EQ(repository.getIExternizableInstance_wo_IntegrityCheck("dir/c"), a.get());
  EXPECT_EQ(repository.find("dir/a"), repository.end());
  EXPECT_TRUE(repository.renameObject("absent", "fresh", nullptr));
  EXPECT_NE(repository.find("fresh"), repository.end());
  EXPECT_EQ(repository.getIExternizableInstance_wo_IntegrityCheck("fresh"), nullptr);

  HoldAlive removed;
  EXPECT_EQ(repository.removeObject(removed, "dir/c"), a.get());
  EXPECT_EQ(repository.removeObject(removed, "dir/c"), nullptr);
}

TEST(ObjectRepository, ListsByTypeInNameOrder)
{
  ObjectRepository repository;
  SmartPtr<Widget> w2 = widget("w2");
  SmartPtr<Widget> w1 = widget("w1");
  SmartPtr<FooServer> foo(new FooServer());
  foo->setUrpPath("foo");
  for (sl::IExternizable* o : {static_cast<sl::IExternizable*>(w2.get()), static_cast<sl::IExternizable*>(w1.get()),
                               static_cast<sl::IExternizable*>(foo.get())})
    ASSERT_TRUE(repository.assignObject(o));
  HoldAlive second;
  repository.getInstanceOfType(second, "Widget", 1);
  EXPECT_EQ(second.get(), static_cast<hx::smart_ptr::Obj*>(w2.get()));
  HoldAlive past;
  repository.getInstanceOfType(past, "Widget", 2);
  EXPECT_EQ(past.get(), nullptr);
  std::vector<HoldAlive> all;
  repository.getInstanceOfType(all, "Widget");
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].get(), static_cast<hx::smart_ptr::Obj*>(w1.get()));
  std::set<std::string> names;
  repository.getObjects(names, "IExternizable");
  EXPECT_EQ(names, (std::set<std::string>{"foo", "w1", "w2"}));
  repository.getObjects(names, "Foo");
  EXPECT_EQ(names, (std::set<std::string>{"foo"}));

  std::ostringstream os;
  os << repository;
  EXPECT_NE(os.str().find(" with 4 objects:\n"), std::string::npos) << os.str();
  EXPECT_NE(os.str().find("NULL <--> The NullObject\n"), std::string::npos);
  EXPECT_NE(os.str().find("w1 <--> "), std::string::npos);
  for (const char* name : {"w1", "w2", "foo"}) {
    HoldAlive hold;
    repository.removeObject(hold, name);
  }
}

TEST(ObjectRepository, CreateReusesLiveObjectsAndReportsWhatIsMissing)
{
  ObjectRepository repository;
  SmartPtr<Widget> existing = widget("here");
  ASSERT_TRUE(repository.assignObject(existing.get()));
  hx::ErrorID error = hx::sl_GeneralException;
  HoldAlive hold;
  EXPECT_EQ(repository.createIExternizableInstance(hold, "here", FooServer::getStaticTypeInfo(), sl::IS_SERVER, false,
                                                   sl::LifeCycleCfg(), error),
            existing.get());
  EXPECT_EQ(error, hx::NoError);
  EXPECT_EQ(repository.createIExternizableInstance(hold, "new", nullptr, sl::IS_SERVER, false, sl::LifeCycleCfg(),
                                                   error),
            nullptr);
  EXPECT_EQ(error, hx::sl_UnknownType);
  EXPECT_EQ(repository.createIExternizableInstance(hold, "new", sl::testing::FooRMI::getStaticTypeInfo(),
                                                   sl::IS_SERVER, false, sl::LifeCycleCfg(), error),
            nullptr);
  EXPECT_EQ(error, hx::sl_PureVirtualType);
  HoldAlive made;
  sl::IExternizable* created = repository.createIExternizableInstance(
      made, "svc/new", FooServer::getStaticTypeInfo(), sl::IS_SERVER, false, sl::LifeCycleCfg(), error);
  ASSERT_NE(created, nullptr);
  SmartPtr<sl::IExternizable> owner(created);
  EXPECT_EQ(created->getUrpPath(), "svc/new");
  EXPECT_EQ(error, hx::NoError);
  EXPECT_TRUE(created->mAutoLifeCycleEnabled.load());
  HoldAlive gone;
  repository.removeObject(gone, "svc/new");
  repository.removeObject(gone, "here");
}

// Keeps its destructor waiting until the test lets it go, then takes its
// entry out (its own thread may still hold it).
class Lingering : public Widget {
public:
  Lingering(ObjectRepository& repository, hx::testsupport::Gate& inside, hx::testsupport::Gate& release)
      : Widget(std::string("busy")), mRepository(repository), mInside(inside), mRelease(release)
  {
  }
  ~Lingering() override
  {
    mInside.open();
    mRelease.wait();
    HoldAlive hold;
    mRepository.removeObject(hold, "busy");
  }
  ObjectRepository& mRepository;
  hx::testsupport::Gate& mInside;
  hx::testsupport::Gate& mRelease;
};

TEST(ObjectRepository, NameOfADyingObjectBlocksUntilItsEntryIsGone)
{
  for (bool releasedInTime : {true, false}) {
    ObjectRepository repository;
    hx::testsupport::Gate inside;
    hx::testsupport::Gate release;
    SmartPtr<Widget> dying(new Lingering(repository, inside, release));
    ASSERT_TRUE(repository.assignObject(dying.get()));
    std::thread ender([&dying] { dying.reset(); });
    ASSERT_TRUE(inside.wait());
    HoldAlive refused;
    EXPECT_EQ(repository.getIExternizableInstance(refused, "busy"), nullptr);
    EXPECT_EQ(repository.removeObject(refused, "busy"), nullptr);
    EXPECT_NE(repository.find("busy"), repository.end());
    std::thread opener;
    if (releasedInTime) {
      opener = std::thread([&release] {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        release.open();
      });
    }
    SmartPtr<Widget> next = widget("busy");
    EXPECT_EQ(repository.assignObject(next.get()), releasedInTime);
    release.open();
    ender.join();
    if (opener.joinable()) opener.join();
    HoldAlive hold;
    repository.removeObject(hold, "busy");
  }
}

TEST(ObjectRepository, LookupsRaceRegistrationsAndRemovals)
{
  ObjectRepository repository;
  constexpr int kNames = 16;
  constexpr int kRounds = 400;
  std::vector<SmartPtr<Widget>> objects;
  for (int i = 0; i < kNames; ++i) objects.push_back(widget("o" + std::to_string(i)));
  std::atomic<int> found{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      std::mt19937 random(static_cast<unsigned>(t));
      for (int r = 0; r < kRounds; ++r) {
        const int i = static_cast<int>(random() % kNames);
        const std::string name = "o" + std::to_string(i);
        switch ((r + t) % 3) {
          case 0:
            repository.assignObject(objects[i].get());
            break;
          case 1: {
            HoldAlive hold;
            if (sl::IExternizable* o = repository.getIExternizableInstance(hold, name)) {
              if (o->getUrpPath() == name) ++found;
            }
            break;
          }
          default: {
            HoldAlive hold;
            repository.removeObject(hold, name);
          }
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_GT(found.load(), 0);
  for (int i = 0; i < kNames; ++i) {
    HoldAlive hold;
    repository.removeObject(hold, "o" + std::to_string(i));
  }
  std::set<std::string> names;
  repository.getObjects(names);
  EXPECT_EQ(names, (std::set<std::string>{"NULL"}));
}

}  // namespace
