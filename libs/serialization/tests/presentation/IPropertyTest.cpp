#include "presentation/IProperty.h"

#include "RecordingMessage.h"
#include "presentation/SerializationContext.h"

#include <gtest/gtest.h>

#include <atomic>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace sl::testing {

class BaseRecord : public IProperty {
  SL_REFLECTED_CLASS(BaseRecord)
  SL_CREATABLE_CLASS(BaseRecord)
  using SlBaseClass = IProperty;
  static void reflectClass(ClassRecipe<BaseRecord>& recipe) { recipe.property("base", &BaseRecord::mBase); }
  const TypeInfo* initTypeInfo() const override { return getStaticTypeInfo(); }
  int mBase = 0;
};

class DerivedRecord : public BaseRecord {
  SL_REFLECTED_CLASS(DerivedRecord)
  SL_CREATABLE_CLASS(DerivedRecord)
  using SlBaseClass = BaseRecord;
  static void reflectClass(ClassRecipe<DerivedRecord>& recipe)
  {
    recipe.property("name", &DerivedRecord::mName);
    recipe.property("fixed", &DerivedRecord::mFixed);
    recipe.staticProperty("label", &DerivedRecord::sLabel);
    recipe.staticProperty("counter", &DerivedRecord::sCounter);
    recipe.property("count", &DerivedRecord::mCount);
  }
  const TypeInfo* initTypeInfo() const override { return getStaticTypeInfo(); }
  DerivedRecord& operator=(const DerivedRecord& other)
  {
    BaseRecord::operator=(other);
    mBase = other.mBase;
    mName = other.mName;
    mCount = other.mCount;
    return *this;
  }
  std::string mName;
  const int mFixed = 42;
  int mCount = 0;
  static const std::string sLabel;
  static inline int sCounter = 7;
};
const std::string DerivedRecord::sLabel = "label";

// The same properties as BaseRecord under another XML name.
class TwinRecord : public IProperty {
  SL_REFLECTED_CLASS(TwinRecord)
  using SlBaseClass = IProperty;
  static void reflectClass(ClassRecipe<TwinRecord>& recipe) { recipe.property("base", &TwinRecord::mBase); }
  const TypeInfo* initTypeInfo() const override { return getStaticTypeInfo(); }
  int mBase = 0;
};

// A class whose static value a peer's state writes.
class SharedValueRecord : public IProperty {
  SL_REFLECTED_CLASS(SharedValueRecord)
  SL_CREATABLE_CLASS(SharedValueRecord)
  using SlBaseClass = IProperty;
  static void reflectClass(ClassRecipe<SharedValueRecord>& recipe)
  {
    recipe.staticProperty("shared", &SharedValueRecord::sShared);
  }
  const TypeInfo* initTypeInfo() const override { return getStaticTypeInfo(); }
  static inline std::string sShared;
};

class Trait60Record : public IProperty {
  SL_REFLECTED_CLASS(Trait60Record)
  using SlBaseClass = IProperty;
  static void reflectClass(ClassRecipe<Trait60Record>& recipe)
  {
    recipe.record()->SetCustomTrait(ISerializable::C_BEHAVIOUR_TRAIT, 60);
  }
};

}  // namespace sl::testing

namespace {

using sl::testing::BaseRecord;
using sl::testing::DerivedRecord;

TEST(IProperty, BasePropertiesFirstInsideOneElementAndConstantsSkipped)
{
  DerivedRecord record;
  record.mBase = 3;
  record.mName = "n";
  record.mCount = 5;
  sl::testing::RecordingMessage message;
  record.serialize(message);
  EXPECT_EQ(message.operations(),
            (std::vector<std::string>{"StartWriteComplexType(DerivedRecord)", "WriteSignedInt(3)", "WriteString(n)",
                                      "WriteSignedInt(7)", "WriteSignedInt(5)", "StopWriteComplexType"}));
}

TEST(IProperty, RoundTripsThroughTheXmlBodyAndTheValueFunctions)
{
  DerivedRecord record;
  record.mBase = -4;
  record.mName = "a<b";
  record.mCount = 9;
  auto package = sl::asUrpXml(record);
  DerivedRecord back;
  sl::asNative(back, package->mXml, package->mBinary, {});
  EXPECT_EQ(back.mBase, -4);
  EXPECT_EQ(back.mName, "a<b");
  EXPECT_EQ(back.mCount, 9);
  EXPECT_TRUE(back.equals(record));

  const std::string text = sl::asXmlString(record);
  EXPECT_NE(text.find("DerivedRecord"), std::string::npos) << text;
  DerivedRecord fromText;
  sl::asNative(fromText, text.c_str(), nullptr, 0, {});
  EXPECT_TRUE(fromText.equals(record)) << text;
}

// As with two servers' threads in one process: objects of a class are
// written out on one thread while a peer's states, read in on another, keep
// changing the class's static value. Every text written carries one whole
// value.
TEST(IProperty, AStaticValueReadInWhileAnotherThreadWritesItOutStaysWhole)
{
  using sl::testing::SharedValueRecord;
  SharedValueRecord record;
  SharedValueRecord::sShared = "s";
  const std::string shortText = sl::asXmlString(record);
  SharedValueRecord::sShared = std::string(300, 'L');
  const std::string longText = sl::asXmlString(record);
  ASSERT_NE(shortText, longText);
  std::atomic<int> torn{0};
  std::thread reading([&] {
    SharedValueRecord target;
    for (int i = 0; i < 3000; ++i) {
      const std::string& text = i % 2 == 0 ? shortText : longText;
      sl::asNative(target, text.c_str(), nullptr, 0, {});
    }
  });
  for (int i = 0; i < 3000; ++i) {
    const std::string text = sl::asXmlString(record);
    if (text != shortText && text != longText) ++torn;
  }
  reading.join();
  EXPECT_EQ(torn.load(), 0);
}

TEST(IProperty, SourceConnectorComesFromTheReceivingChannel)
{
  std::thread([] {
    const DerivedRecord outside;
    EXPECT_EQ(outside.getSourceConnector(), -2);
    sl::SerializationContext& context = sl::SerializationContext::GetSerializationContext();
    context.PushChannel(17);
    const DerivedRecord inside;
    EXPECT_EQ(inside.getSourceConnector(), 17);
    context.PopChannel();
    const DerivedRecord copy(inside);
    EXPECT_EQ(copy.getSourceConnector(), -2);
    DerivedRecord assigned;
    context.PushChannel(5);
    const DerivedRecord source;
    context.PopChannel();
    assigned = source;
    EXPECT_EQ(assigned.getSourceConnector(), -2);
  }).join();
}

TEST(IProperty, EqualsComparesTextAndBinaryAcrossClasses)
{
  BaseRecord a, b;
  a.mBase = b.mBase = 1;
  EXPECT_TRUE(a.equals(b));
  b.mBase = 2;
  EXPECT_FALSE(a.equals(b));
  sl::testing::TwinRecord twin;
  twin.mBase = 1;
  EXPECT_FALSE(a.equals(twin));
}

TEST(IProperty, BehaviourTraitGainsTheValueBit)
{
  EXPECT_EQ(sl::testing::Trait60Record::getStaticTypeInfo()->GetCustomTrait(sl::ISerializable::C_BEHAVIOUR_TRAIT), 124);
  EXPECT_EQ(BaseRecord::getStaticTypeInfo()->GetCustomTrait(sl::ISerializable::C_BEHAVIOUR_TRAIT), 64);
  const sl::TypeInfo* root = sl::IProperty::getStaticTypeInfo();
  EXPECT_EQ(root->GetCustomTrait(sl::ISerializable::C_BEHAVIOUR_TRAIT), 64);
  EXPECT_STREQ(root->GetXmlName_c_str(), "IProperty");
  EXPECT_EQ(root->mScope, "sl");
  EXPECT_EQ(root->mBaseClass, nullptr);
  EXPECT_EQ(DerivedRecord::getStaticTypeInfo()->mBaseClass, BaseRecord::getStaticTypeInfo());
}

TEST(IProperty, StreamFormIsTheTextThenALineThenTheBinaryPart)
{
  BaseRecord record;
  record.mBase = 8;
  std::ostringstream expected, actual;
  auto message = hx::smart_ptr::SmartPtr<sl::XmlMessage>(new sl::XmlMessage());
  record.serialize(*message);
  message->operator<<(expected);
  expected << '\n' << message->GetBinaryPackage()->mBinary;
  actual << record;
  EXPECT_EQ(actual.str(), expected.str());
  EXPECT_NE(actual.str().find("BaseRecord"), std::string::npos);
}

}  // namespace
