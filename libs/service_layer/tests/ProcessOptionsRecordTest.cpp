#include "remote_process/ProcessOptions.h"

#include "CarriedOptions.h"
#include "ClassVersion.h"
#include "delegate/SmartPtr.h"
#include "presentation/PropertyInfo.h"
#include "presentation/SerialScatterGather.h"
#include "presentation/SerializationContext.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

namespace {

using service::remote_process::ProcessOptions;

// Every field a property carries set to a value of its own, the command line
// and the password with both kinds of quotes.
ProcessOptions filled()
{
  ProcessOptions record;
  hx::threading::ProcessOptions& o = record.mOptions;
  o.mConsoleSession = hx::threading::SessionId3;
  o.mExecutable = "/opt/tool/bin/run";
  o.mCommandLine = "run --title \"a b\" 'c'";
  o.mDesktop = "desk";
  o.mWorkingDir = "/work dir";
  o.mUser = "bob";
  o.mDomain = "lan";
  o.mPassword = "p\"w'<&>";
  o.mElevationType = static_cast<hx::threading::VISTA_ELEVATION_TYPE>(3);
  o.mApplicationFlags = hx::threading::CreationFlagsNone;
  return record;
}

std::string xmlOf(const ProcessOptions& record)
{
  std::string text;
  sl::asUrpXml(record)->mXml.peek(text);
  return text;
}

TEST(ProcessOptionsRecord, TypeRecordNamesTheTenPropertiesInOrder)
{
  const sl::TypeInfo* type = ProcessOptions::getStaticTypeInfo();
  ASSERT_NE(type, nullptr);
  EXPECT_EQ(type->mTypeName, "ProcessOptions");
  EXPECT_EQ(type->mScope, "service::remote_process");
  EXPECT_EQ(type->mBaseClass, sl::IProperty::getStaticTypeInfo());
  EXPECT_EQ(type->GetCustomTrait(sl::ISerializable::C_BEHAVIOUR_TRAIT), 64);
  EXPECT_NE(type->GetAnnotation(sl::TypeInfo::cDeclarationPath).find("ProcessOptions.h"), std::string::npos);

  ProcessOptions record;
  hx::threading::ProcessOptions& o = record.mOptions;
  const char* const base = reinterpret_cast<const char*>(&record);
  struct Expected {
    const char* name;
    const char* nativeType;
    const char* xmlType;
    const void* field;
  };
  const Expected expected[] = {
      {"mOptions_mConsoleSession", "enum", "xs:int", &o.mConsoleSession},
      {"mOptions_mExecutable", "std::string", "xs:string", &o.mExecutable},
      {"mOptions_mCommandLine", "std::string", "xs:string", &o.mCommandLine},
      {"mOptions_mDesktop", "std::string", "xs:string", &o.mDesktop},
      {"mOptions_mWorkingDir", "std::string", "xs:string", &o.mWorkingDir},
      {"mOptions_mUser", "std::string", "xs:string", &o.mUser},
      {"mOptions_mDomain", "std::string", "xs:string", &o.mDomain},
      {"mOptions_mPassword", "std::string", "xs:string", &o.mPassword},
      {"mOptions_mElevationType", "enum", "xs:int", &o.mElevationType},
      {"mOptions_mApplicationFlags", "enum", "xs:int", &o.mApplicationFlags},
  };
  ASSERT_EQ(type->mProperties.size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    const sl::PropertyInfo* property = type->mProperties[i];
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(property->mName, expected[i].name);
    EXPECT_EQ(property->mType->mTypeName, expected[i].nativeType);
    EXPECT_EQ(property->mType->mXmlName, expected[i].xmlType);
    EXPECT_EQ(base + property->mOffset, expected[i].field);
  }

  ASSERT_NE(type->mClassVersion, nullptr);
  const sl::ClassVersion wanted(sl::ClassVersion::Type(64), "ProcessOptions", "Revision: 1.29 $", "Revision: 1.29 $");
  EXPECT_EQ(type->mClassVersion->mType, 64);
  EXPECT_EQ(type->mClassVersion->mClassId, wanted.mClassId);
  EXPECT_EQ(type->mClassVersion->GetVersion(), "1.29");
  EXPECT_EQ(type->mClassVersion->GetCompatibleVersion(), "1.29");

  ASSERT_NE(type->mCreator, nullptr);
  const hx::smart_ptr::SmartPtr<sl::ISerializable> made(type->mCreator("", sl::IS_DATA, false, 0, 0));
  EXPECT_NE(dynamic_cast<ProcessOptions*>(made.get()), nullptr);
}

TEST(ProcessOptionsRecord, ConstructedValues)
{
  const ProcessOptions record;
  const hx::threading::ProcessOptions& o = record.mOptions;
  EXPECT_EQ(o.mConsoleSession, hx::threading::CurrentSessionId);
  EXPECT_EQ(o.mDesktop, "WinSta0\\Default");
  EXPECT_EQ(o.mApplicationFlags, hx::threading::CreationFlagsDefault);
  EXPECT_EQ(o.mElevationType, hx::threading::ElevationTypeDefault);
  EXPECT_TRUE(o.mExecutable.empty() && o.mCommandLine.empty() && o.mWorkingDir.empty() && o.mUser.empty() &&
              o.mDomain.empty() && o.mPassword.empty());
  EXPECT_EQ(o.mMatchValue1 + o.mMatchValue2 + o.mMatchValue3, 0u);
}

// The XML that travels to a child instance; a value holding a double quote
// is written between single quotes.
TEST(ProcessOptionsRecord, UrpXmlForm)
{
  EXPECT_EQ(xmlOf(filled()), "<Msg>\n"
                             "\t<Val type=\"ProcessOptions\" isComplex=\"true\">\n"
                             "\t\t<Val val=\"3\"/>\n"
                             "\t\t<Val type=\"xs:string\" val=\"/opt/tool/bin/run\"/>\n"
                             "\t\t<Val type=\"xs:string\" val='run --title \"a b\" &apos;c&apos;'/>\n"
                             "\t\t<Val type=\"xs:string\" val=\"desk\"/>\n"
                             "\t\t<Val type=\"xs:string\" val=\"/work dir\"/>\n"
                             "\t\t<Val type=\"xs:string\" val=\"bob\"/>\n"
                             "\t\t<Val type=\"xs:string\" val=\"lan\"/>\n"
                             "\t\t<Val type=\"xs:string\" val='p\"w&apos;&lt;&amp;&gt;'/>\n"
                             "\t\t<Val val=\"3\"/>\n"
                             "\t\t<Val val=\"0\"/>\n"
                             "\t</Val>\n"
                             "</Msg>\n");
}

TEST(ProcessOptionsRecord, RoundTripsThroughUrpXmlAndKeepsWhatIsNoProperty)
{
  ProcessOptions source = filled();
  source.mOptions.mMatchValue1 = 11;
  const std::string xml = xmlOf(source);

  ProcessOptions back;
  sl::asNative(back, xml.c_str(), nullptr, 0, {});
  tirem::testing::expectCarriedFields(back.mOptions, source.mOptions, "p\"w'<&>");
  EXPECT_TRUE(back.equals(source));
  EXPECT_EQ(back.mOptions.mMatchValue1, 0u);
}

TEST(ProcessOptionsRecord, TwoThreadsAskingAtOnceGetOneRecord)
{
  std::atomic<int> waiting{2};
  const sl::TypeInfo* seen[2] = {nullptr, nullptr};
  auto ask = [&](int i) {
    waiting.fetch_sub(1);
    while (waiting.load() > 0) std::this_thread::yield();
    seen[i] = ProcessOptions::getStaticTypeInfo();
  };
  std::thread first(ask, 0), second(ask, 1);
  first.join();
  second.join();
  ASSERT_NE(seen[0], nullptr);
  EXPECT_EQ(seen[0], seen[1]);
  EXPECT_EQ(seen[0]->mProperties.size(), 10u);
}

}  // namespace
