#include "presentation/CppTypeInfo.h"

#include "LogCapture.h"
#include "Reflection.h"
#include "RecordingMessage.h"
#include "RunTogether.h"
#include "TestClasses.h"
#include "debug/ControlFlow.h"
#include "log/FullLog.h"
#include "presentation/MethodInfo.h"
#include "presentation/PropertyInfo.h"
#include "presentation/SignatureInfo.h"
#include "presentation/TypeAssets.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using sl::TypeInfo;
using norvale::testing::LogCapture;

TEST(TypeInfo, NormalisesAndSplitsQualifiedNames)
{
  struct Case {
    const char* name;
    const char* normalised;
    const char* scope;
    const char* cls;
  };
  const Case cases[] = {
      {"sl::IProperty::GetTypeInfoLocation", "sl::IProperty::GetTypeInfoLocation", "sl", "IProperty"},
      {"a::b::Item::GetTypeInfoLocation", "a::b::Item::GetTypeInfoLocation", "a::b", "Item"},
      {"service::WindowNodeRMI<service::WindowTypeStore4Proxy>::GetTypeInfoLocation",
       "service::WindowNodeRMI_service__WindowTypeStore4Proxy::GetTypeInfoLocation", "service",
       "WindowNodeRMI_service__WindowTypeStore4Proxy"},
      {"map<int, std::string>", "map_int,_std__string", "", "map_int,_std__string"},
      {"Item::GetTypeInfoLocation", "Item::GetTypeInfoLocation", "", "Item"},
      {"plain", "plain", "", "plain"},
      {"a<b<c>>", "a_b_c", "", "a_b_c"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TypeInfo::NormalizeFullCppName(c.name), c.normalised) << c.name;
    EXPECT_EQ(TypeInfo::GetScope(c.name), c.scope) << c.name;
    EXPECT_EQ(TypeInfo::GetClass(c.name), c.cls) << c.name;
  }
}

TEST(TypeInfo, QualifiedNameConstructionKeepsOneNestedRecordEvenWhenNull)
{
  TypeInfo record("a::b::Item::GetTypeInfoLocation", TypeInfo::IS_CLASS, nullptr, nullptr, nullptr);
  EXPECT_EQ(record.mScope, "a::b");
  EXPECT_EQ(record.mTypeName, "Item");
  EXPECT_EQ(record.mXmlName, "Item");
  ASSERT_EQ(record.mNestedTypes.size(), 1u);
  EXPECT_EQ(record.mNestedTypes[0], nullptr);
  EXPECT_EQ(record.mBaseClass, nullptr);
  EXPECT_EQ(record.mCreator, nullptr);
}

TEST(TypeInfo, NativeNamePrefixesFollowTheTraits)
{
  struct Case {
    const char* scope;
    unsigned traits;
    const char* expected;
  };
  const Case cases[] = {
      {"", TypeInfo::IS_INTRINSINC, "T"},
      {"ns", TypeInfo::IS_CLASS, "ns::T"},
      {"", TypeInfo::IS_STATIC | TypeInfo::IS_CONST, "static const T"},
      {"ns", TypeInfo::IS_CONST, "const ns::T"},
      {"", TypeInfo::IS_STATIC, "static T"},
  };
  for (const Case& c : cases) {
    TypeInfo record(c.scope, "T", "x", c.traits, nullptr, nullptr, nullptr);
    EXPECT_TRUE(record.mCppName.empty());
    EXPECT_EQ(record.GetCppName(), c.expected);
    EXPECT_STREQ(record.GetCppName_c_str(), c.expected);
  }
}

TEST(TypeInfo, TraitNamesPrintAndParse)
{
  std::ostringstream os;
  os << TypeInfo::IS_CLASS << "|" << static_cast<TypeInfo::TypeTraitsConstants>(4) << "|" << TypeInfo::IS_UNKNOWN;
  EXPECT_EQ(os.str(), "IS_CLASS|unknown TypeInfo_TypeTraitsConstants id (4)|IS_UNKNOWN");

  TypeInfo::TypeTraitsConstants value = TypeInfo::IS_CLASS;
  std::istringstream good("IS_CONST IS_INTRINSINC");
  good >> value;
  EXPECT_EQ(value, 256u);
  good >> value;
  EXPECT_EQ(value, TypeInfo::IS_INTRINSINC);
  EXPECT_FALSE(good.fail());

  std::istringstream bad("TypeInfo::IS_CONST");
  bad >> value;
  EXPECT_TRUE(bad.fail());
  EXPECT_EQ(value, TypeInfo::IS_INTRINSINC);
}

TEST(TypeInfo, FirstFillsOfTheNameCacheAndTheTraitNamesRace)
{
  TypeInfo record("ns", "Raced", "x", TypeInfo::IS_CONST, nullptr, nullptr, nullptr);
  std::vector<std::string> names(8);
  std::vector<unsigned> parsed(8);
  sl::testing::runTogether(8, [&](int i) {
    names[i] = record.GetCppName();
    TypeInfo::TypeTraitsConstants value = TypeInfo::IS_UNKNOWN;
    std::istringstream is("IS_ARRAY");
    is >> value;
    parsed[i] = value;
  });
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(names[i], "const ns::Raced");
    EXPECT_EQ(parsed[i], TypeInfo::IS_ARRAY);
  }
}

// A base and a derived class, and a second base whose methods reach the
// derived class with an adjusted `this`.
class Base : public sl::testing::Tagged {
  SL_REFLECTED_CLASS(Base)
  static void reflectClass(sl::ClassRecipe<Base>& recipe)
  {
    recipe.behaviour(60);
    recipe.method("Base::pingRequest", sl::METHOD_REQUEST, &Base::pingRequest);
    recipe.method("OnStateEvent", sl::METHOD_EVENT, &Base::OnStateEvent);
  }
  virtual void pingRequest(int value) { mSeen = "Base::pingRequest " + std::to_string(value); }
  void OnStateEvent(int value) { mSeen = "Base::OnStateEvent " + std::to_string(value); }
  std::string mSeen;
};

class Other {
public:
  virtual ~Other() = default;
  void otherRequest(int value)
  {
    mOtherThis = this;
    mOtherValue = value;
  }
  const Other* mOtherThis = nullptr;
  int mOtherValue = 0;
};

class Derived : public Base, public Other {
  SL_REFLECTED_CLASS(Derived)
  using SlBaseClass = Base;
  static void reflectClass(sl::ClassRecipe<Derived>& recipe)
  {
    recipe.method("OnStateEvent", sl::METHOD_EVENT, &Derived::OnStateEvent);
    recipe.method("otherRequest", sl::METHOD_REQUEST, static_cast<void (Derived::*)(int)>(&Other::otherRequest));
    recipe.record()->mAnnotations[TypeInfo::cOverwriteXmlTypeName] = "DerivedOnTheWire";
  }
  void pingRequest(int value) override { mSeen = "Derived::pingRequest " + std::to_string(value); }
  void OnStateEvent(int value) { mSeen = "Derived::OnStateEvent " + std::to_string(value); }
};

template <class M>
sl::MemberAddress<M> address(M member)
{
  return sl::MemberAddress<M>(member);
}

TEST(TypeInfo, MethodsAreFoundByNameUpTheBaseChainAndDerivedOnesHide)
{
  const TypeInfo* base = Base::getStaticTypeInfo();
  const TypeInfo* derived = Derived::getStaticTypeInfo();
  ASSERT_EQ(derived->mBaseClass, base);
  EXPECT_EQ(base->mDerivedClasses.count(derived), 1u);
  EXPECT_NE(derived->mBaseOffset, static_cast<unsigned long>(-1));

  ASSERT_NE(base->GetMethod("pingRequest"), nullptr);
  EXPECT_EQ(base->GetMethod("Base::pingRequest"), nullptr);  // kept under its short name
  EXPECT_EQ(derived->GetMethod("pingRequest"), base->GetMethod("pingRequest"));
  EXPECT_TRUE(derived->HasMethod("pingRequest"));
  EXPECT_NE(derived->GetMethod("OnStateEvent"), base->GetMethod("OnStateEvent"));
  EXPECT_EQ(derived->GetMethod("OnStateEvent"), derived->mMethodsByName.at("OnStateEvent"));
  EXPECT_EQ(derived->GetMethod("missing"), nullptr);
  EXPECT_FALSE(derived->HasMethod("missing"));
  EXPECT_EQ(derived->GetMethod("pingRequest")->mAttributes, sl::METHOD_REQUEST);
}

TEST(TypeInfo, MethodsAreFoundByMemberFunctionAddress)
{
  const TypeInfo* derived = Derived::getStaticTypeInfo();
  const auto plain = address(&Derived::OnStateEvent);
  const auto virtualMember = address(&Base::pingRequest);
  const auto secondBase = address(static_cast<void (Derived::*)(int)>(&Other::otherRequest));
  EXPECT_EQ(derived->GetMethodNameHelper(plain.mBytes, plain.cLength), "OnStateEvent");
  EXPECT_EQ(derived->GetMethodNameHelper(virtualMember.mBytes, virtualMember.cLength), "pingRequest");
  EXPECT_EQ(derived->GetMethodNameHelper(secondBase.mBytes, secondBase.cLength), "otherRequest");
  // The adjustment is part of the key: the same function seen from its own class is another key.
  const auto unadjusted = address(&Other::otherRequest);
  EXPECT_EQ(derived->GetMethodNameHelper(unadjusted.mBytes, unadjusted.cLength), "");
  // A non-virtual member of the primary base has no adjustment: its first 8 bytes suffice.
  EXPECT_EQ(derived->GetMethodNameHelper(plain.mBytes, 8), "OnStateEvent");
  // A key cut before the address's highest byte that is not zero names
  // another address. Where that byte lies depends on where the program is
  // loaded, so it is looked up.
  int significant = 8;
  while (significant > 0 && plain.mBytes[significant - 1] == 0) --significant;
  ASSERT_GT(significant, 1);
  EXPECT_EQ(derived->GetMethodNameHelper(plain.mBytes, significant - 1), "");
}

TEST(TypeInfo, UnknownAddressIsLoggedOnlyByTheMessageForm)
{
  const TypeInfo* derived = Derived::getStaticTypeInfo();
  unsigned char unknown[16] = {1, 2, 3};
  LogCapture capture;
  EXPECT_EQ(derived->GetMethodNameHelper(unknown, 16), "");
  EXPECT_TRUE(capture.lines().empty());
  EXPECT_EQ(derived->GetMethodNameHelper_w_Message(unknown, 16), "");
  ASSERT_EQ(capture.linesWith("could not identify requested method signature!").size(), 1u);
  EXPECT_EQ(capture.lines().front().level, hx::LogError);
}

TEST(TypeInfo, InvokedMethodsReachTheRightObjectAndOverride)
{
  Derived object;
  const TypeInfo* derived = Derived::getStaticTypeInfo();
  sl::ArgContainer args;
  int value = 7;
  args.mArgs[0] = &value;
  args.mCount = 1;
  derived->GetMethod("pingRequest")->rawInvoke(sl::toInvocationTarget(static_cast<Base*>(&object)), args);
  EXPECT_EQ(object.mSeen, "Derived::pingRequest 7");
  derived->GetMethod("otherRequest")->rawInvoke(sl::toInvocationTarget(&object), args);
  EXPECT_EQ(object.mOtherThis, static_cast<const Other*>(&object));
  EXPECT_EQ(object.mOtherValue, 7);
}

class Twins : public sl::testing::Tagged {
  SL_REFLECTED_CLASS(Twins)
  static void reflectClass(sl::ClassRecipe<Twins>& recipe)
  {
    recipe.method("first", sl::METHOD_BROADCAST, &Twins::first);
    recipe.method("second", sl::METHOD_BROADCAST, &Twins::first);
  }
  void first() {}
};

TEST(TypeInfo, TwoMethodsWithOneAddressAreLoggedAndBothStayCallableByName)
{
  LogCapture capture;
  const TypeInfo* record = Twins::getStaticTypeInfo();
  const auto lines = capture.linesWith("func \"second\" has not a unique adress, has it an empty body?!");
  EXPECT_EQ(lines.size(), 1u);
  EXPECT_NE(record->GetMethod("first"), nullptr);
  EXPECT_NE(record->GetMethod("second"), nullptr);
  const auto bytes = address(&Twins::first);
  EXPECT_EQ(record->GetMethodNameHelper(bytes.mBytes, bytes.cLength), "second");
  EXPECT_EQ(record->mMethods.size(), 2u);
}

TEST(TypeInfo, CustomTraitsComeFromTheNearestRecordAndAnnotationsOnlyFromOwn)
{
  const TypeInfo* derived = Derived::getStaticTypeInfo();
  EXPECT_EQ(derived->GetCustomTrait(sl::ISerializable::C_BEHAVIOUR_TRAIT), 60);
  EXPECT_EQ(sl::ISerializable::C_BEHAVIOUR_TRAIT, "IEX_BEHAVIOUR_TRAIT");
  EXPECT_EQ(derived->GetCustomTrait("nothing"), -1);
  EXPECT_EQ(Twins::getStaticTypeInfo()->GetCustomTrait(sl::ISerializable::C_BEHAVIOUR_TRAIT), -1);

  EXPECT_EQ(derived->GetAnnotation(TypeInfo::cOverwriteXmlTypeName), "DerivedOnTheWire");
  EXPECT_EQ(Base::getStaticTypeInfo()->GetAnnotation(TypeInfo::cOverwriteXmlTypeName), "");
  EXPECT_EQ(derived->mXmlName, "DerivedOnTheWire");
  EXPECT_EQ(derived->mTypeName, "Derived");
  EXPECT_TRUE(derived->hasBaseClass("Base"));
  EXPECT_TRUE(derived->isBaseOf("DerivedOnTheWire"));
  EXPECT_FALSE(Base::getStaticTypeInfo()->hasBaseClass("DerivedOnTheWire"));
  EXPECT_NE(derived->GetAnnotation(TypeInfo::cDeclarationPath).find("TypeInfoTest.cpp"), std::string::npos);
  EXPECT_GT(std::stoi(derived->GetAnnotation(TypeInfo::cDeclarationLine)), 0);
  ASSERT_NE(derived->mClassVersion, nullptr);
  EXPECT_EQ(derived->mClassVersion->GetVersion(), "1.29");
}

struct WithMembers : sl::testing::Tagged {
  SL_REFLECTED_CLASS(WithMembers)
  static void reflectClass(sl::ClassRecipe<WithMembers>& recipe)
  {
    recipe.method("setRequest", sl::METHOD_REQUEST, &WithMembers::setRequest);
    recipe.property("mCount", &WithMembers::mCount);
    recipe.property("mNames", &WithMembers::mNames);
    recipe.staticProperty("gShared", &gShared);
    recipe.enumProperty("text/plain", "cPlainText");
  }
  void setRequest(int, const std::string&) {}
  int mCount = 0;
  std::vector<std::string> mNames;
  static inline int gShared = 0;
};

TEST(TypeInfo, PropertiesAndTheRecordDump)
{
  const TypeInfo* record = WithMembers::getStaticTypeInfo();
  ASSERT_EQ(record->mProperties.size(), 4u);
  const sl::PropertyInfo* count = record->mPropertiesByName.at("mCount");
  WithMembers object;
  EXPECT_EQ(reinterpret_cast<const char*>(&object) + count->mOffset, reinterpret_cast<const char*>(&object.mCount));
  EXPECT_EQ(record->mPropertiesByName.at("gShared")->mOffset, reinterpret_cast<unsigned long>(&WithMembers::gShared));
  EXPECT_EQ(record->mPropertiesByName.at("gShared")->mType->mTypeTraits, TypeInfo::IS_INTRINSINC | TypeInfo::IS_STATIC);

  const sl::PropertyInfo* constant = record->mPropertiesByName.at("cPlainText");
  EXPECT_EQ(constant->mType->mTypeTraits, 769u);
  EXPECT_EQ(constant->mType->GetCppName(), "static const std::string");
  EXPECT_EQ(constant->mType->mXmlName, "xs:string");
  EXPECT_EQ(*reinterpret_cast<const std::string*>(constant->mOffset), "text/plain");

  std::ostringstream os;
  os << *record;
  const std::string dump = os.str();
  EXPECT_EQ(dump.rfind("struct ", 0), 0u) << dump;
  EXPECT_NE(dump.find("WithMembers {\n"), std::string::npos) << dump;
  EXPECT_NE(dump.find("    /* class version info:\n"), std::string::npos) << dump;
  EXPECT_NE(dump.find("    void setRequest( signed int, std::string);\n"), std::string::npos) << dump;
  EXPECT_NE(dump.find("    signed int mCount;\n"), std::string::npos) << dump;
  EXPECT_NE(dump.find("    std::vector<std::string> mNames;\n"), std::string::npos) << dump;
  EXPECT_NE(dump.find("    static const std::string cPlainText;\n"), std::string::npos) << dump;
  EXPECT_EQ(dump.substr(dump.size() - 3), "\n};") << dump;
  EXPECT_EQ(hx::FullLog::getTab(), 0.0f);
}

TEST(TypeInfo, SignatureReadsNoMoreArgumentsThanTheContainerCounts)
{
  const TypeInfo* record = WithMembers::getStaticTypeInfo();
  const sl::SignatureInfo* signature = record->GetMethod("setRequest")->mSignature;
  ASSERT_EQ(signature->mArguments.size(), 2u);
  EXPECT_EQ(signature->mResult->mTypeName, "void");
  sl::testing::RecordingMessage message;
  sl::ArgContainer none;
  signature->DeserializeArgs(message, none);
  EXPECT_TRUE(message.operations().empty());
}

TEST(TypeInfo, RegistryLeavesItsTraceAndDeletesItsRecordsWhenItEnds)
{
  constexpr std::size_t slot = 40;
  const std::uint32_t hitsBefore = hx::debug::gControlFlow[slot].mHits.load();
  const void* registryAddress = nullptr;
  {
    sl::SortedTypeAssets<std::string> registry(slot);
    registryAddress = &registry;
    auto* text = new std::string("kept until the registry ends");
    registry.insert(text);
    registry.insert(text);
    registry.insert(nullptr);
    EXPECT_EQ(registry.size(), 1u);
  }
  const auto& trace = hx::debug::gControlFlow[slot];
  EXPECT_EQ(trace.mHits.load(), hitsBefore + 1);
  EXPECT_EQ(trace.mObject.load(), registryAddress);
  EXPECT_EQ(trace.mSequence.load(), hx::debug::gControlCountTraces.load());
  EXPECT_NE(trace.mThreadId.load(), 0u);
}

}  // namespace
