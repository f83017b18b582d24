#include "presentation/SerializableTypeInfo.h"

#include "presentation/CppTypeInfo.h"
#include "presentation/MethodInfo.h"
#include "presentation/PropertyInfo.h"
#include "presentation/SerialScatterGather.h"
#include "presentation/SignatureInfo.h"
#include "presentation/TypeRepository.h"
#include "support/Bytes.h"
#include "support/RemoteObjects.h"

#include <gtest/gtest.h>

#include <new>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using sl::SerializableMethodInfo;
using sl::SerializablePropertyInfo;
using sl::SerializableSignatureInfo;
using sl::SerializableTypeInfo;
using sl::TypeInfo;
using sl::testing::Widget;

TEST(SerializableTwins, OneTwinPerRecordUnderRacingThreads)
{
  // A record nobody asked for before, so that the threads race for its
  // first twin.
  static TypeInfo record("sl::racing::RacedRMI::GetTypeInfoLocation", TypeInfo::IS_CLASS, nullptr, nullptr, nullptr);
  std::vector<std::thread> threads;
  std::vector<SerializableTypeInfo*> seen(8, nullptr);
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&seen, i] { seen[i] = SerializableTypeInfo::Create(&record).get(); });
  for (std::thread& t : threads) t.join();
  const std::set<SerializableTypeInfo*> distinct(seen.begin(), seen.end());
  ASSERT_EQ(distinct.size(), 1u);
  EXPECT_EQ((*distinct.begin())->mSourceInfo, &record);
  EXPECT_EQ(SerializableTypeInfo::Create(&record).get(), seen[0]);
}

TEST(SerializableTwins, TypeTwinMirrorsItsRecordAndLinksTheBaseTwin)
{
  const TypeInfo* widget = Widget::getStaticTypeInfo();
  SmartPtr<SerializableTypeInfo> twin = SerializableTypeInfo::Create(widget);
  EXPECT_EQ(twin->mXmlName, widget->mXmlName);
  EXPECT_EQ(twin->mCppName, widget->GetCppName());
  EXPECT_EQ(twin->mTypeTraits, widget->mTypeTraits);
  EXPECT_EQ(twin->mAnnotations, widget->mAnnotations);
  ASSERT_TRUE(twin->mBaseClass);
  EXPECT_EQ(twin->mBaseClass.get(), SerializableTypeInfo::Create(sl::IExternizable::getStaticTypeInfo()).get());
  EXPECT_FALSE(twin->mBaseClass->mBaseClass) << "the remote-object base has no base twin";
  EXPECT_TRUE(twin->mMethods.empty());
  EXPECT_TRUE(twin->mProperties.empty());
}

TEST(SerializableTwins, MethodsSharingASignatureShareItsTwin)
{
  const TypeInfo* widget = Widget::getStaticTypeInfo();
  const sl::MethodInfo* set = widget->GetMethod("SetValueRequest");
  const sl::MethodInfo* event = widget->GetMethod("OnValueEvent");
  ASSERT_NE(set, nullptr);
  ASSERT_NE(event, nullptr);
  ASSERT_EQ(set->mSignature, event->mSignature);
  SmartPtr<SerializableMethodInfo> a = SerializableMethodInfo::Create(set);
  SmartPtr<SerializableMethodInfo> b = SerializableMethodInfo::Create(event);
  EXPECT_NE(a.get(), b.get());
  EXPECT_EQ(a->mSignature.get(), b->mSignature.get());
  EXPECT_EQ(a->mFuncName, "SetValueRequest");
  EXPECT_EQ(a->mAttributes, sl::METHOD_REQUEST);
  EXPECT_EQ(b->mAttributes, sl::METHOD_EVENT);
  EXPECT_TRUE(a->mComment.empty());
  const SmartPtr<SerializableSignatureInfo>& signature = a->mSignature;
  EXPECT_EQ(signature->mResult->mXmlName, "xs:void");
  ASSERT_EQ(signature->mArguments.size(), 1u);
  EXPECT_EQ(signature->mArguments[0]->mXmlName, "xs:int");
  EXPECT_EQ(signature->mArguments[0].get(), SerializableTypeInfo::Create(set->mSignature->mArguments[0]).get());
}

TEST(SerializableTwins, PropertyTwinNamesItsPropertyAndType)
{
  const sl::PropertyInfo* text = Widget::getStaticTypeInfo()->mPropertiesByName.at("mText");
  SmartPtr<SerializablePropertyInfo> twin = SerializablePropertyInfo::Create(text);
  EXPECT_EQ(twin->mName, "mText");
  EXPECT_TRUE(twin->mComment.empty());
  ASSERT_TRUE(twin->mType);
  EXPECT_EQ(twin->mType->mXmlName, "xs:string");
  EXPECT_EQ(twin->mSourceInfo, text);
}

TEST(SerializableTwins, RecordsThatMeetThemselvesWhileFillingFinishWithOneTwinEach)
{
  static TypeInfo first("sl::cycle::FirstRMI::GetTypeInfoLocation", TypeInfo::IS_CLASS, nullptr, nullptr, nullptr);
  static TypeInfo second("sl::cycle::SecondRMI::GetTypeInfoLocation", TypeInfo::IS_CLASS, nullptr, nullptr, nullptr);
  static TypeInfo self("sl::cycle::SelfRMI::GetTypeInfoLocation", TypeInfo::IS_CLASS, nullptr, nullptr, nullptr);
  first.mBaseClass = &second;
  second.mBaseClass = &first;
  self.mBaseClass = &self;
  SmartPtr<SerializableTypeInfo> a = SerializableTypeInfo::Create(&first);
  ASSERT_TRUE(a->mBaseClass);
  EXPECT_EQ(a->mBaseClass.get(), SerializableTypeInfo::Create(&second).get());
  EXPECT_EQ(a->mBaseClass->mBaseClass.get(), a.get());
  SmartPtr<SerializableTypeInfo> s = SerializableTypeInfo::Create(&self);
  EXPECT_FALSE(s->mBaseClass) << "a twin never names itself as its base";
  EXPECT_EQ(SerializableTypeInfo::Create(&self).get(), s.get());
  // The cycle broken by hand, so that the twins can be dropped at exit.
  a->mBaseClass->mBaseClass.reset();
}

TEST(SerializableTwins, NullSourcesAreStoredUnfilled)
{
  SmartPtr<SerializableTypeInfo> type = SerializableTypeInfo::Create(static_cast<const TypeInfo*>(nullptr));
  EXPECT_EQ(type.get(), SerializableTypeInfo::Create(static_cast<const TypeInfo*>(nullptr)).get());
  EXPECT_TRUE(type->mXmlName.empty());
  EXPECT_EQ(type->mTypeTraits, 0u);
  EXPECT_EQ(type->mSourceInfo, nullptr);
  SmartPtr<SerializableMethodInfo> method = SerializableMethodInfo::Create(static_cast<const sl::MethodInfo*>(nullptr));
  EXPECT_EQ(method.get(), SerializableMethodInfo::Create(static_cast<const sl::MethodInfo*>(nullptr)).get());
  EXPECT_FALSE(method->mSignature);
  EXPECT_TRUE(method->mFuncName.empty());
  SmartPtr<SerializableSignatureInfo> signature =
      SerializableSignatureInfo::Create(static_cast<const sl::SignatureInfo*>(nullptr));
  EXPECT_FALSE(signature->mResult);
  EXPECT_TRUE(signature->mArguments.empty());
  SmartPtr<SerializablePropertyInfo> property =
      SerializablePropertyInfo::Create(static_cast<const sl::PropertyInfo*>(nullptr));
  EXPECT_FALSE(property->mType);
  EXPECT_FALSE(SerializablePropertyInfo::Create(static_cast<const sl::IExternizable*>(nullptr)));
}

TEST(SerializableTwins, LiveObjectTwinIsKeptWhileTheObjectLives)
{
  SmartPtr<Widget> alpha(new Widget(std::string("alpha")));
  SmartPtr<SerializablePropertyInfo> twin = SerializablePropertyInfo::Create(alpha.get());
  EXPECT_EQ(twin->mName, "alpha");
  EXPECT_EQ(twin->mComment, "this is a root instance.");
  EXPECT_EQ(twin->mSourceInfo, nullptr);
  EXPECT_EQ(twin->mType.get(), SerializableTypeInfo::Create(Widget::getStaticTypeInfo()).get());
  EXPECT_EQ(SerializablePropertyInfo::Create(alpha.get()).get(), twin.get());
}

TEST(SerializableTwins, ANewObjectAtADestroyedObjectsAddressGetsItsOwnTwin)
{
  // Both objects in one buffer, so that the second one surely takes the
  // first one's address.
  alignas(Widget) static unsigned char place[sizeof(Widget)];
  auto* first = new (place) Widget(std::string("first"));
  SmartPtr<SerializablePropertyInfo> old = SerializablePropertyInfo::Create(first);
  ASSERT_EQ(old->mName, "first");
  first->~Widget();
  auto* second = new (place) sl::testing::FooServer();
  ASSERT_EQ(static_cast<void*>(static_cast<sl::IExternizable*>(second)), static_cast<void*>(place));
  second->setUrpPath("second");
  SmartPtr<SerializablePropertyInfo> fresh = SerializablePropertyInfo::Create(second);
  EXPECT_NE(fresh.get(), old.get());
  EXPECT_EQ(fresh->mName, "second");
  EXPECT_EQ(fresh->mType->mXmlName, sl::testing::FooServer::getStaticTypeInfo()->mXmlName);
  second->~FooServer();
}

TEST(SerializableTwins, TypeTwinTravelsAndEnds)
{
  SmartPtr<SerializableTypeInfo> twin = SerializableTypeInfo::Create(Widget::getStaticTypeInfo());
  SmartPtr<sl::SerialScatterGather> state = sl::asUrpXml(twin);
  const std::string xml = sl::testing::bytesOf(state->mXml);
  EXPECT_NE(xml.find(twin->mXmlName), std::string::npos) << xml;
  SmartPtr<sl::TypeRepository> repository(new sl::TypeRepository());
  repository->SetType(SerializableTypeInfo::getStaticTypeInfo());
  SmartPtr<SerializableTypeInfo> back;
  sl::asNative(back, state->mXml, state->mBinary, repository);
  ASSERT_TRUE(back);
  EXPECT_NE(back.get(), twin.get());
  EXPECT_EQ(back->mXmlName, twin->mXmlName);
  EXPECT_EQ(back->mCppName, twin->mCppName);
  EXPECT_EQ(back->mTypeTraits, twin->mTypeTraits);
  EXPECT_EQ(back->mAnnotations, twin->mAnnotations);
  ASSERT_TRUE(back->mBaseClass);
  EXPECT_EQ(back->mBaseClass->mXmlName, twin->mBaseClass->mXmlName);
  EXPECT_FALSE(back->mBaseClass->mBaseClass);
}

TEST(SerializableTwins, AMessageEndingEarlyOrNestingTooDeepIsReadToAnEnd)
{
  SmartPtr<sl::TypeRepository> repository(new sl::TypeRepository());
  repository->SetType(SerializableTypeInfo::getStaticTypeInfo());
  // The twin's base is a twin again: a message ending inside the first
  // twin must not make reading create bases for ever.
  const std::string truncated =
      "<Msg><Val type=\"SerializableTypeInfo\" isComplex=\"true\"><Val type=\"xs:string\" val=\"t\"/>"
      "<Val type=\"xs:string\" val=\"Cut\"/></Val></Msg>";
  SmartPtr<SerializableTypeInfo> cut;
  sl::asNative(cut, truncated.c_str(), nullptr, 0, repository);
  ASSERT_TRUE(cut);
  EXPECT_EQ(cut->mXmlName, "Cut");

  std::string deep = "<Msg>";
  for (int i = 0; i < 1000; ++i)
    deep += "<Val type=\"SerializableTypeInfo\" isComplex=\"true\"><Val type=\"xs:string\" val=\"n\"/>"
            "<Val type=\"xs:string\" val=\"level\"/><Val type=\"xs:string\" val=\"c\"/>";
  for (int i = 0; i < 1000; ++i) deep += "</Val>";
  deep += "</Msg>";
  // Reading stops nesting at its limit instead of exhausting the stack.
  SmartPtr<SerializableTypeInfo> top;
  sl::asNative(top, deep.c_str(), nullptr, 0, repository);
  int depth = 0;
  for (const SerializableTypeInfo* t = top.get(); t != nullptr; t = t->mBaseClass.get()) ++depth;
  EXPECT_LE(depth, 201);
}

TEST(SerializableTwins, RecordsOfTheFourClasses)
{
  struct Case {
    const TypeInfo* record;
    const char* line;
    std::vector<std::string> properties;
  };
  const Case cases[] = {
      {SerializableTypeInfo::getStaticTypeInfo(),
       "68",
       {"mXmlName", "mCppName", "mBaseClass", "mMethods", "mProperties", "mAnnotations", "mTypeTraits",
        "mNestedType"}},
      {SerializablePropertyInfo::getStaticTypeInfo(), "141", {"mType", "mName", "mComment"}},
      {SerializableSignatureInfo::getStaticTypeInfo(), "191", {"mResult", "mArguments", "mIsCreate", "mIsStatic"}},
      {SerializableMethodInfo::getStaticTypeInfo(), "241", {"mFuncName", "mComment", "mSignature", "mAttributes"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record->mXmlName);
    EXPECT_EQ(c.record->GetAnnotation(TypeInfo::cDeclarationLine), c.line);
    EXPECT_EQ(c.record->GetAnnotation(TypeInfo::cDeclarationPath),
              "libs/serialization/src/presentation/SerializableTypeInfo");
    EXPECT_EQ(c.record->GetCustomTrait(sl::ISerializable::C_BEHAVIOUR_TRAIT), 2);
    EXPECT_EQ(c.record->mBaseClass, sl::IExternizable::getStaticTypeInfo());
    EXPECT_TRUE(c.record->mMethods.empty());
    std::vector<std::string> names;
    for (const sl::PropertyInfo* p : c.record->mProperties) names.push_back(p->mName);
    EXPECT_EQ(names, c.properties);
    EXPECT_NE(c.record->mCreator, nullptr);
  }
}

}  // namespace
