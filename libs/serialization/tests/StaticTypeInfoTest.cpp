#include "presentation/StaticTypeInfo.h"

#include "ErrorID.h"
#include "Reflection.h"
#include "RunTogether.h"
#include "TestClasses.h"
#include "presentation/CreateTypeLock.h"
#include "presentation/MethodInfo.h"
#include "presentation/SignatureInfo.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace {

using sl::RpcProperty;
using sl::TypeInfo;

enum class Colour { Red, Green };

struct Unknown {};

struct PatternCase {
  const TypeInfo* record;
  const char* scope;
  const char* typeName;
  const char* xmlName;
  unsigned traits;
};

TEST(StaticTypeInfo, PatternRecordsHaveTheirNamesAndTraits)
{
  const PatternCase cases[] = {
      {RpcProperty<int>::getStaticTypeInfo(), "", "signed int", "xs:int", 1},
      {RpcProperty<bool>::getStaticTypeInfo(), "", "bool", "xs:boolean", 1},
      {RpcProperty<unsigned short>::getStaticTypeInfo(), "", "unsigned short", "xs:int", 1},
      {RpcProperty<long>::getStaticTypeInfo(), "", "ACE_INT64", "xs:long", 1},
      {RpcProperty<long long>::getStaticTypeInfo(), "", "ACE_INT64", "xs:long", 1},
      {RpcProperty<unsigned long long>::getStaticTypeInfo(), "", "ACE_UINT64", "xs:long", 1},
      {RpcProperty<std::string>::getStaticTypeInfo(), "", "std::string", "xs:string", 1},
      {RpcProperty<hx::Point>::getStaticTypeInfo(), "", "hx::Point", "sl:Point", 0},
      {RpcProperty<std::vector<signed int>>::getStaticTypeInfo(), "std", "vector<signed int>", "sl:array[xs:int]", 32},
      {RpcProperty<std::list<std::string>>::getStaticTypeInfo(), "std", "list<std::string>", "sl:array[xs:string]", 32},
      {RpcProperty<std::set<int>>::getStaticTypeInfo(), "std", "set<signed int>", "sl:array[xs:int]", 64},
      {RpcProperty<std::map<signed int, std::string>>::getStaticTypeInfo(), "std", "map<signed int,std::string>",
       "sl:dict[xs:int,xs:string]", 128},
      {RpcProperty<std::multimap<int, bool>>::getStaticTypeInfo(), "std", "multimap<signed int,bool>",
       "sl:dict[xs:int,xs:boolean]", 128},
      {RpcProperty<std::pair<int, std::string>>::getStaticTypeInfo(), "std", "pair<signed int,std::string>",
       "sl:pair[xs:int,xs:string]", 4098},
      {RpcProperty<Colour>::getStaticTypeInfo(), "", "enum", "xs:int", 2049},
      {RpcProperty<hx::ErrorID>::getStaticTypeInfo(), "", "enum", "xs:int", 2049},
      {RpcProperty<void>::getStaticTypeInfo(), "", "void", "xs:void", 1024},
      {RpcProperty<sl::testing::Tagged>::getStaticTypeInfo(), "", "anonymous", "anonymous", 2},
      {RpcProperty<Unknown>::getStaticTypeInfo(), "", "unknown", "unknown", 0},
      {RpcProperty<int*>::getStaticTypeInfo(), "", "signed int*", "xs:int", 8},
      {RpcProperty<std::string, 768>::getStaticTypeInfo(), "", "std::string", "xs:string", 769},
  };
  for (const PatternCase& c : cases) {
    SCOPED_TRACE(c.typeName);
    EXPECT_EQ(c.record->mScope, c.scope);
    EXPECT_EQ(c.record->mTypeName, c.typeName);
    EXPECT_EQ(c.record->mXmlName, c.xmlName);
    EXPECT_EQ(c.record->mTypeTraits, c.traits);
    EXPECT_NE(c.record->mSerialize, nullptr);
    EXPECT_NE(c.record->mDeserialize, nullptr);
    EXPECT_EQ(c.record->mBaseClass, nullptr);
    EXPECT_EQ(c.record->mClassVersion, nullptr);
  }
  const TypeInfo* map = RpcProperty<std::map<int, std::string>>::getStaticTypeInfo();
  ASSERT_EQ(map->mNestedTypes.size(), 2u);
  EXPECT_EQ(map->mNestedTypes[0], RpcProperty<int>::getStaticTypeInfo());
  EXPECT_EQ(map->mNestedTypes[1], RpcProperty<std::string>::getStaticTypeInfo());
  EXPECT_EQ(map->GetCppName(), "std::map<signed int,std::string>");
  EXPECT_TRUE(RpcProperty<int>::getStaticTypeInfo()->mNestedTypes.empty());
}

class Gadget : public sl::testing::Tagged {
  SL_REFLECTED_CLASS(Gadget)
  static void reflectClass(sl::ClassRecipe<Gadget>&) {}
};

TEST(StaticTypeInfo, PointersToAReflectedClassKeepItsXmlName)
{
  const TypeInfo* smart = RpcProperty<SmartPtr<Gadget>>::getStaticTypeInfo();
  EXPECT_EQ(smart->mScope, "hx::smart_ptr");
  EXPECT_EQ(smart->mXmlName, "Gadget");
  EXPECT_EQ(smart->mTypeTraits, TypeInfo::IS_SMART_POINTER);
  EXPECT_EQ(smart->mTypeName, "SmartPtr<{anonymous}::Gadget>");
  const TypeInfo* raw = RpcProperty<Gadget*>::getStaticTypeInfo();
  EXPECT_EQ(raw->mXmlName, "Gadget");
  EXPECT_EQ(raw->mTypeTraits, TypeInfo::IS_POINTER);
  // The class record is the value record, and it received the codec.
  EXPECT_EQ(RpcProperty<Gadget>::getStaticTypeInfo(), Gadget::getStaticTypeInfo());
  EXPECT_EQ(Gadget::getStaticTypeInfo()->mSerialize, &RpcProperty<Gadget>::serialize);
  EXPECT_EQ(raw->mNestedTypes.front(), Gadget::getStaticTypeInfo());
}

TEST(StaticTypeInfo, TypeNamesAreFilledAndCut)
{
  const TypeInfo* intRecord = RpcProperty<int>::getStaticTypeInfo();
  const TypeInfo* stringRecord = RpcProperty<std::string>::getStaticTypeInfo();
  struct Case {
    const TypeInfo* first;
    const TypeInfo* second;
    const char* pattern;
    const char* argument;
    const char* expected;
  };
  const Case cases[] = {
      {intRecord, nullptr, "%s<%cpp0>", "vector", "vector<signed int>"},
      {intRecord, nullptr, "sl:array[%xml0]", "vector", "sl:array[xs:int]"},
      {intRecord, stringRecord, "%s<%cpp0,%cpp1>", "map", "map<signed int,std::string>"},
      {nullptr, nullptr, "plain text", "ignored", "plain text"},
      {intRecord, nullptr, "%cpp1 stays", nullptr, "%cpp1 stays"},
      {nullptr, nullptr, "%s", "100%d", "100%d"},
      {nullptr, nullptr, nullptr, "x", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sl::createTypeName(c.first, c.second, c.pattern, c.argument), c.expected);
  }
  const std::string longName(300, 'n');
  EXPECT_EQ(sl::createTypeName(nullptr, nullptr, longName.c_str(), nullptr), std::string(255, 'n'));
  EXPECT_EQ(sl::createTypeName(nullptr, nullptr, "%s", longName.c_str()).size(), 255u);
}

TEST(StaticTypeInfo, ReplacesWithoutOverlapOrRescan)
{
  struct Case {
    const char* search;
    const char* replacement;
    const char* subject;
    const char* expected;
  };
  const Case cases[] = {
      {"aa", "b", "aaaaa", "bba"},
      {"a", "aa", "aba", "aabaa"},
      {"", "x", "abc", "abc"},
      {"abc", "", "xabcx", "xx"},
  };
  for (const Case& c : cases) {
    std::string subject = c.subject;
    sl::str_replace(c.search, c.replacement, subject);
    EXPECT_EQ(subject, c.expected);
  }
}

using sl::testing::runTogether;

struct Raced {};

TEST(StaticTypeInfo, ThreadsRacingForOneRecordAllGetTheOneRecord)
{
  constexpr int cThreads = 24;  // more than the lock's first reader slots
  std::vector<const TypeInfo*> seen(cThreads);
  runTogether(cThreads, [&](int i) {
    seen[i] = RpcProperty<std::map<int, std::pair<std::vector<Raced>, Raced>>>::getStaticTypeInfo();
  });
  for (const TypeInfo* record : seen) EXPECT_EQ(record, seen.front());
  EXPECT_EQ(seen.front()->mXmlName, "sl:dict[xs:int,sl:pair[sl:array[unknown],unknown]]");
}

// A class whose method takes a smart pointer to the class itself.
class SelfReferring : public sl::testing::Tagged {
  SL_REFLECTED_CLASS(SelfReferring)
  static void reflectClass(sl::ClassRecipe<SelfReferring>& recipe)
  {
    recipe.method("linkRequest", sl::METHOD_REQUEST, &SelfReferring::linkRequest);
  }
  void linkRequest(SmartPtr<SelfReferring>) {}
};

TEST(StaticTypeInfo, AClassReferringToItselfWhileBuiltFinishesWithoutDeadlock)
{
  const TypeInfo* record = SelfReferring::getStaticTypeInfo();
  const sl::MethodInfo* method = record->GetMethod("linkRequest");
  ASSERT_NE(method, nullptr);
  const TypeInfo* argument = method->mSignature->mArguments.at(0);
  EXPECT_EQ(argument->mTypeTraits, TypeInfo::IS_SMART_POINTER);
  EXPECT_EQ(argument->mNestedTypes.front(), record);
}

// A class whose build waits at a gate until the test opens it.
struct Gate {
  std::mutex mutex;
  std::condition_variable changed;
  bool reached = false;
  bool open = false;
};
Gate gGate;

class SlowToBuild : public sl::testing::Tagged {
  SL_REFLECTED_CLASS(SlowToBuild)
  static void reflectClass(sl::ClassRecipe<SlowToBuild>& recipe)
  {
    {
      std::unique_lock<std::mutex> hold(gGate.mutex);
      gGate.reached = true;
      gGate.changed.notify_all();
      gGate.changed.wait(hold, [] { return gGate.open; });
    }
    recipe.method("lastRequest", sl::METHOD_REQUEST, &SlowToBuild::lastRequest);
  }
  void lastRequest() {}
};

TEST(StaticTypeInfo, NoOtherThreadSeesARecordBeforeItsBuildEnds)
{
  std::thread builder([] { SlowToBuild::getStaticTypeInfo(); });
  {
    std::unique_lock<std::mutex> hold(gGate.mutex);
    gGate.changed.wait(hold, [] { return gGate.reached; });
  }
  std::atomic<bool> returned{false};
  std::atomic<bool> complete{false};
  std::thread reader([&] {
    const TypeInfo* record = SlowToBuild::getStaticTypeInfo();
    complete = record->HasMethod("lastRequest");
    returned = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(returned.load());
  {
    std::lock_guard<std::mutex> hold(gGate.mutex);
    gGate.open = true;
  }
  gGate.changed.notify_all();
  builder.join();
  reader.join();
  EXPECT_TRUE(returned.load());
  EXPECT_TRUE(complete.load());
}

struct AskedUnderReadHold {};

TEST(StaticTypeInfo, AThreadHoldingAReadHoldGetsAnUnbuiltRecord)
{
  ASSERT_TRUE(sl::gCreateTypeLock.acquire_read());
  const TypeInfo* record = RpcProperty<std::vector<AskedUnderReadHold>>::getStaticTypeInfo();
  EXPECT_EQ(record->mXmlName, "sl:array[unknown]");
  // The hold is back with the thread.
  EXPECT_TRUE(sl::gCreateTypeLock.IsRdLocked());
  EXPECT_FALSE(sl::gCreateTypeLock.acquire_read());
  sl::gCreateTypeLock.release_read();
  EXPECT_FALSE(sl::gCreateTypeLock.IsRdLocked());
}

TEST(StaticTypeInfo, SignaturesAreSharedPerMemberFunctionType)
{
  using Call = sl::RpcCall<void (SelfReferring::*)(SmartPtr<SelfReferring>)>;
  EXPECT_EQ(Call::GetSignature(), SelfReferring::getStaticTypeInfo()->GetMethod("linkRequest")->mSignature);
  std::vector<const sl::SignatureInfo*> seen(8);
  runTogether(8, [&](int i) { seen[i] = sl::RpcCall<void (Raced::*)(int, std::string)>::GetSignature(); });
  for (const sl::SignatureInfo* signature : seen) EXPECT_EQ(signature, seen.front());
  EXPECT_FALSE(seen.front()->mIsStatic);
  EXPECT_EQ(seen.front()->mArguments.size(), 2u);
}

}  // namespace
