#include "startup/Item.h"
#include "startup/Package.h"

#include "support/VersionParts.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using tirem::Item;
using tirem::Package;

using service::testing::parts;

TEST(Item, CreateReadsBothBoundsAsLowerBounds)
{
  hx::ErrorID error = hx::NoError;
  const std::map<std::string, std::string> properties{{Item::cOsMacro, "osLinux"}, {"$(packagename)", "p"}};
  const SmartPtr<Item> item = Item::create(&error, "bin/tool", "http://h/tool", "", "15.1", properties);
  ASSERT_TRUE(item);
  EXPECT_EQ(error, hx::NoError);
  EXPECT_EQ(item->mLocal, "bin/tool");
  EXPECT_EQ(item->mRemote, "http://h/tool");
  EXPECT_TRUE(item->mLowerBound.isAny());
  EXPECT_EQ(parts(item->mUpperBound), (std::vector<int>{15, 1, 0, 0}));
  EXPECT_EQ(item->mProperties, properties);

  const SmartPtr<Item> bounded = Item::create(nullptr, "l", "r", " 2 ", "", {});
  EXPECT_EQ(parts(bounded->mLowerBound), (std::vector<int>{2, 0, 0, 0}));
  EXPECT_TRUE(bounded->mUpperBound.isAny());
  const SmartPtr<Item> unreadable = Item::create(nullptr, "l", "r", "x", "y", {});
  EXPECT_FALSE(unreadable->mLowerBound.isValid());
  EXPECT_EQ(parts(unreadable->mUpperBound), (std::vector<int>{-1, 0, 0, 0}));
}

TEST(Item, MissingTextsAreReportedThroughTheAccumulator)
{
  struct Case {
    const char* local;
    const char* remote;
    hx::ErrorID before;
    hx::ErrorID after;
  };
  const Case cases[] = {
      {"local", "", hx::NoError, hx::sl_ValueMissing},
      {"", "remote", hx::NoError, hx::sl_ValueMissing},
      {"", "", hx::NoError, hx::sl_ValueMissing},
      {"", "", hx::hx_WrongFormat, hx::hx_WrongFormat},
      {"local", "remote", hx::hx_WrongFormat, hx::hx_WrongFormat},
  };
  for (const Case& c : cases) {
    hx::ErrorID error = c.before;
    const SmartPtr<Item> item = Item::create(&error, c.local, c.remote, "1", "2", {});
    ASSERT_TRUE(item);
    EXPECT_EQ(error, c.after) << c.local << "/" << c.remote;
    EXPECT_EQ(item->mLocal, c.local);
    EXPECT_EQ(item->mRemote, c.remote);
  }
  EXPECT_TRUE(Item::create(nullptr, "", "", "", "", {}));
}

TEST(Item, MacroNamesAndDefaultPaths)
{
  EXPECT_EQ(Item::cOsMacro, "$(os)");
  EXPECT_EQ(Item::cVersionMacro, "$(version)");
  EXPECT_EQ(Item::cLocalrepositoryMacro, "$(localrepository)");
  EXPECT_EQ(Item::cFlavorMacro, "$(flavor)");
  EXPECT_EQ(Item::cPackagenameMacro, "$(packagename)");
  EXPECT_EQ(Item::cDefaultLibPath, "$(localrepository)/Common/$(packagename)/$(flavor)/$(version)/");
  EXPECT_EQ(Item::cDefaultAppEntryPath, "$(localrepository)/$(packagename)/$(flavor)/$(version)/");
}

SmartPtr<Package> package(std::initializer_list<const char*> items)
{
  SmartPtr<Package> made(new Package);
  for (const char* local : items) made->mItems.push_back(Item::create(nullptr, local, "r", "", "", {}));
  return made;
}

std::vector<std::string> resolvedNames(const Package& root)
{
  std::vector<std::string> names;
  const SmartPtr<tirem::ItemList> resolved = root.resolvePackage();
  for (const SmartPtr<Item>& item : *resolved) names.push_back(item->mLocal);
  return names;
}

TEST(Package, ResolvesDepthFirstInOrder)
{
  const SmartPtr<Package> top = package({"a", "b"});
  const SmartPtr<Package> middle = package({"c"});
  const SmartPtr<Package> bottom = package({"d"});
  top->mDependencies.push_back(middle);
  middle->mDependencies.push_back(bottom);
  EXPECT_EQ(resolvedNames(*top), (std::vector<std::string>{"a", "b", "c", "d"}));

  // A second dependency comes after the whole first branch; a shared one
  // appears once for each package that depends on it.
  const SmartPtr<Package> second = package({"e"});
  second->mDependencies.push_back(bottom);
  top->mDependencies.push_back(second);
  top->mDependencies.push_back(nullptr);
  EXPECT_EQ(resolvedNames(*top), (std::vector<std::string>{"a", "b", "c", "d", "e", "d"}));
  EXPECT_EQ(resolvedNames(*bottom), (std::vector<std::string>{"d"}));
  EXPECT_TRUE(package({})->resolvePackage()->empty());
}

TEST(Package, SelfDependentPackagesEnd)
{
  const SmartPtr<Package> self = package({"s"});
  self->mDependencies.push_back(self);

  const SmartPtr<Package> p = package({"p"});
  const SmartPtr<Package> q = package({"q"});
  const SmartPtr<Package> r = package({"r"});
  p->mDependencies = {q};
  q->mDependencies = {r, p};
  r->mDependencies = {q, r};

  EXPECT_EQ(resolvedNames(*self), (std::vector<std::string>{"s"}));
  EXPECT_EQ(resolvedNames(*p), (std::vector<std::string>{"p", "q", "r"}));
  EXPECT_EQ(resolvedNames(*r), (std::vector<std::string>{"r", "q", "p"}));

  // The cycles hold each other alive.
  for (const SmartPtr<Package>& each : {self, p, q, r}) each->mDependencies.clear();
}

TEST(Package, LongChainsDoNotExhaustTheStack)
{
  const SmartPtr<Package> top = package({"0"});
  std::vector<SmartPtr<Package>> chain{top};
  for (int i = 1; i < 50000; ++i) {
    chain.push_back(package({}));
    chain[i - 1]->mDependencies.push_back(chain.back());
  }
  chain.back()->mItems.push_back(Item::create(nullptr, "last", "r", "", "", {}));
  const SmartPtr<tirem::ItemList> resolved = top->resolvePackage();
  ASSERT_EQ(resolved->size(), 2u);
  EXPECT_EQ((*resolved)[1]->mLocal, "last");
  // Released from the end, so that no release runs down the whole chain.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) (*it)->mDependencies.clear();
}

}  // namespace
