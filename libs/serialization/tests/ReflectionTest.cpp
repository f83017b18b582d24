#include "Reflection.h"

#include "ErrorID.h"
#include "LogCapture.h"
#include "log/FullLog.h"
#include "RecordingMessage.h"
#include "TestClasses.h"
#include "presentation/MethodInfo.h"
#include "presentation/SignatureInfo.h"

#include <gtest/gtest.h>

#include <deque>
#include <stdexcept>
#include <list>
#include <map>
#include <set>
#include <vector>

namespace {

using norvale::testing::LogCapture;
using Operations = std::vector<std::string>;
using sl::RpcProperty;
using sl::testing::RecordingMessage;
using sl::testing::Tagged;

template <class T>
Operations written(const T& value)
{
  RecordingMessage message;
  RpcProperty<T>::serialize(message, const_cast<T*>(&value));
  return message.operations();
}

// Writes `value`, then reads it back into `target`; no read may miss its kind.
template <class T>
void roundTrip(const T& value, T& target)
{
  RecordingMessage message;
  RpcProperty<T>::serialize(message, const_cast<T*>(&value));
  message.rewind();
  EXPECT_EQ(RpcProperty<T>::deserialize(&target, message), &target);
  EXPECT_EQ(message.mismatches(), 0);
  EXPECT_EQ(message.remaining(), 0u);
}

enum Small : unsigned char { SmallOne = 1, SmallBig = 200 };

TEST(Reflection, ScalarsUseOneMessageOperationEach)
{
  EXPECT_EQ(written(true), Operations{"WriteBool(1)"});
  EXPECT_EQ(written(short(-3)), Operations{"WriteSignedShort(-3)"});
  EXPECT_EQ(written(static_cast<unsigned short>(65535)), Operations{"WriteUnsignedShort(65535)"});
  EXPECT_EQ(written(-7), Operations{"WriteSignedInt(-7)"});
  EXPECT_EQ(written(7u), Operations{"WriteUnsignedInt(7)"});
  EXPECT_EQ(written(-8L), Operations{"WriteSignedLong(-8)"});
  EXPECT_EQ(written(8UL), Operations{"WriteUnsignedLong(8)"});
  EXPECT_EQ(written(-9LL), Operations{"WriteSignedLong(-9)"});
  EXPECT_EQ(written(9ULL), Operations{"WriteUnsignedLong(9)"});
  EXPECT_EQ(written(0.5f), Operations{"WriteFloat(0.5)"});
  EXPECT_EQ(written(0.25), Operations{"WriteDouble(0.25)"});
  EXPECT_EQ(written(std::string("text")), Operations{"WriteString(text)"});
  EXPECT_EQ(written(hx::sl_UnknownObject), Operations{"WriteSignedInt(100120)"});
  EXPECT_EQ(written(SmallBig), Operations{"WriteSignedInt(200)"});

  long long wide = 0;
  roundTrip(-1234567890123LL, wide);
  EXPECT_EQ(wide, -1234567890123LL);
  Small small = SmallOne;
  roundTrip(SmallBig, small);
  EXPECT_EQ(small, SmallBig);
  hx::ErrorID error = hx::NoError;
  roundTrip(hx::sl_ValueMissing, error);
  EXPECT_EQ(error, hx::sl_ValueMissing);
}

TEST(Reflection, VoidWritesAndReadsNothing)
{
  RecordingMessage message;
  int untouched = 3;
  RpcProperty<void>::serialize(message, &untouched);
  EXPECT_EQ(RpcProperty<void>::deserialize(&untouched, message), &untouched);
  EXPECT_TRUE(message.operations().empty());
  EXPECT_EQ(untouched, 3);
}

struct Unknown {
  int mValue = 0;
};

TEST(Reflection, UnknownKindsAreLoggedAndProduceNothing)
{
  LogCapture capture;
  RecordingMessage message;
  Unknown value{5};
  RpcProperty<Unknown>::serialize(message, &value);
  EXPECT_EQ(RpcProperty<Unknown>::deserialize(&value, message), &value);
  EXPECT_TRUE(message.operations().empty());
  EXPECT_EQ(value.mValue, 5);
  EXPECT_EQ(capture.linesWith("serialize unknown data type!").size(), 2u);  // the write and the read
  EXPECT_EQ(capture.linesWith("deserialize unknown data type!").size(), 1u);
  for (const auto& line : capture.lines()) {
    EXPECT_EQ(line.level, hx::LogError);
    EXPECT_NE(line.text.find("libs/serialization/src/Reflection"), std::string::npos) << line.text;
  }
}

class Gadget : public Tagged {
  SL_REFLECTED_CLASS(Gadget)
  SL_CREATABLE_CLASS(Gadget)
  static void reflectClass(sl::ClassRecipe<Gadget>&) {}
  Gadget() = default;
  explicit Gadget(std::string tag) : Tagged(std::move(tag)) {}
};

TEST(Reflection, ArraysFlagComplexElementsByTheElementRecord)
{
  EXPECT_EQ(written(std::vector<int>{1, 2}),
            (Operations{"StartWriteArray(0,sl:array[xs:int])", "WriteSignedInt(1)", "WriteSignedInt(2)",
                        "StopWriteArray"}));
  EXPECT_EQ(written(std::vector<std::string>{"a"}),
            (Operations{"StartWriteArray(0,sl:array[xs:string])", "WriteString(a)", "StopWriteArray"}));
  EXPECT_EQ(written(std::vector<Gadget>(1, Gadget("g"))),
            (Operations{"StartWriteArray(1,sl:array[Gadget])", "WriteString(g)", "StopWriteArray"}));
  EXPECT_EQ(written(std::deque<hx::ErrorID>{}), (Operations{"StartWriteArray(0,sl:array[xs:int])", "StopWriteArray"}));
}

TEST(Reflection, ReadingAnArrayReplacesTheTargetsContent)
{
  std::vector<int> numbers{9, 9, 9};
  roundTrip(std::vector<int>{}, numbers);
  EXPECT_TRUE(numbers.empty());
  roundTrip(std::vector<int>{4, 5}, numbers);
  EXPECT_EQ(numbers, (std::vector<int>{4, 5}));

  std::list<std::string> words{"old"};
  roundTrip(std::list<std::string>{"x", "y"}, words);
  EXPECT_EQ(words, (std::list<std::string>{"x", "y"}));

  // A set keeps a repeated element once.
  RecordingMessage message;
  std::vector<int> repeated{3, 1, 3};
  RpcProperty<std::vector<int>>::serialize(message, &repeated);
  message.rewind();
  std::set<int> set{7};
  RpcProperty<std::set<int>>::deserialize(&set, message);
  EXPECT_EQ(set, (std::set<int>{1, 3}));

  std::vector<Gadget> gadgets;
  roundTrip(std::vector<Gadget>{Gadget("a"), Gadget("b")}, gadgets);
  ASSERT_EQ(gadgets.size(), 2u);
  EXPECT_EQ(gadgets[1].mTag, "b");
}

TEST(Reflection, MapsAreArraysOfPairs)
{
  EXPECT_EQ(written(std::map<int, std::string>{}),
            (Operations{"StartWriteArray(1,sl:dict[xs:int,xs:string])", "StopWriteArray"}));
  EXPECT_EQ(written(std::map<int, std::string>{{2, "b"}, {1, "a"}}),
            (Operations{"StartWriteArray(1,sl:dict[xs:int,xs:string])", "StartWritePair", "WriteSignedInt(1)",
                        "WriteString(a)", "StopWritePair", "StartWritePair", "WriteSignedInt(2)", "WriteString(b)",
                        "StopWritePair", "StopWriteArray"}));

  // A key written twice: the map keeps its first value, the multimap both.
  RecordingMessage message;
  std::multimap<int, std::string> twice{{1, "first"}, {1, "second"}};
  RpcProperty<std::multimap<int, std::string>>::serialize(message, &twice);
  message.rewind();
  std::map<int, std::string> map{{5, "gone"}};
  RpcProperty<std::map<int, std::string>>::deserialize(&map, message);
  EXPECT_EQ(map, (std::map<int, std::string>{{1, "first"}}));
  EXPECT_EQ(message.mismatches(), 0);

  std::multimap<int, std::string> both;
  roundTrip(twice, both);
  EXPECT_EQ(both, twice);
}

TEST(Reflection, PairsAreOneStructuredValueHoldingOnePair)
{
  const std::pair<int, std::string> pair{3, "c"};
  EXPECT_EQ(written(pair), (Operations{"StartWriteComplexType(sl:pair[xs:int,xs:string])", "StartWritePair",
                                       "WriteSignedInt(3)", "WriteString(c)", "StopWritePair",
                                       "StopWriteComplexType"}));
  std::pair<int, std::string> target{0, "x"};
  roundTrip(pair, target);
  EXPECT_EQ(target, pair);
}

TEST(Reflection, NullPointersAreTheNullReferenceAndReadBackNull)
{
  Gadget* none = nullptr;
  EXPECT_EQ(written(none), (Operations{"StartWriteReference(Gadget,NULL)", "StopWriteReference"}));
  SmartPtr<Gadget> empty;
  EXPECT_EQ(written(empty), (Operations{"StartWriteReference(Gadget,NULL)", "StopWriteReference"}));
  EXPECT_EQ(written(static_cast<Gadget*>(nullptr)), written(empty));

  Gadget existing("kept elsewhere");
  Gadget* target = &existing;
  roundTrip(none, target);
  EXPECT_EQ(target, nullptr);
  SmartPtr<Gadget> smart(new Gadget("old"));
  roundTrip(empty, smart);
  EXPECT_FALSE(smart);
}

TEST(Reflection, PointersReadANewObject)
{
  Gadget original("made on read");
  Gadget* source = &original;
  EXPECT_EQ(written(source), Operations{"WriteString(made on read)"});
  Gadget* raw = nullptr;
  roundTrip(source, raw);
  ASSERT_NE(raw, nullptr);
  EXPECT_NE(raw, &original);
  EXPECT_EQ(raw->mTag, "made on read");
  delete raw;

  SmartPtr<Gadget> smartSource(new Gadget("shared"));
  SmartPtr<Gadget> smart;
  roundTrip(smartSource, smart);
  ASSERT_TRUE(smart);
  EXPECT_NE(smart.get(), smartSource.get());
  EXPECT_EQ(smart->mTag, "shared");

  int number = 12;
  int* numberSource = &number;
  int* numberTarget = nullptr;
  roundTrip(numberSource, numberTarget);
  ASSERT_NE(numberTarget, nullptr);
  EXPECT_EQ(*numberTarget, 12);
  delete numberTarget;
}

// A class whose reading lands in one interned object instead of the new one.
class Interned : public Tagged {
  SL_REFLECTED_CLASS(Interned)
  static void reflectClass(sl::ClassRecipe<Interned>& recipe)
  {
    recipe.record()->mDeserialize = [](void* address, sl::Message& message) -> void* {
      static_cast<Interned*>(address)->deserialize(message);
      return &theOne();
    };
  }
  Interned() { ++gAlive; }
  Interned(const Interned& other) : Tagged(other) { ++gAlive; }
  ~Interned() override { --gAlive; }
  static Interned& theOne()
  {
    static Interned one;
    return one;
  }
  static inline int gAlive = 0;
};

TEST(Reflection, APointerStoresTheObjectReadingReturnsAndDeletesTheNewOne)
{
  Interned& one = Interned::theOne();
  const int alive = Interned::gAlive;
  Interned source;
  source.mTag = "state";
  Interned* sourcePointer = &source;
  Interned* target = nullptr;
  roundTrip(sourcePointer, target);
  EXPECT_EQ(target, &one);
  EXPECT_EQ(Interned::gAlive, alive + 1);  // only `source` is new
}

TEST(Reflection, APointerToAnAbstractClassReadsNullAndSkipsTheValue)
{
  LogCapture capture;
  RecordingMessage message;
  {
    sl::WriteComplexTypeScope value(message, "Gadget");
    message.WriteString("state nobody can hold");
  }
  message.WriteSignedInt(42);
  message.rewind();
  SmartPtr<sl::ISerializable> abstract(new Gadget("replaced"));
  RpcProperty<SmartPtr<sl::ISerializable>>::deserialize(&abstract, message);
  EXPECT_FALSE(abstract);
  EXPECT_EQ(capture.linesWith("to read into").size(), 1u);
  int after = 0;
  RpcProperty<int>::deserialize(&after, message);
  EXPECT_EQ(after, 42);
  EXPECT_EQ(message.mismatches(), 0);
}

// A message whose integer reads fail as the JSON encoding's do.
class FailingMessage : public RecordingMessage {
public:
  void ReadSignedInt(int&) override { throw std::runtime_error("no value"); }
};

TEST(Reflection, ScopesCloseWhenAReadThrows)
{
  FailingMessage message;
  using Map = std::map<int, int>;
  Map map{{1, 2}};
  RpcProperty<Map>::serialize(message, &map);
  message.rewind();
  message.clearOperations();
  EXPECT_THROW(RpcProperty<Map>::deserialize(&map, message), std::runtime_error);
  EXPECT_EQ(message.operations(),
            (Operations{"StartReadArray", "StartReadPair", "StopReadPair", "StopReadArray"}));
}

// Methods called from decoded arguments.
class Target : public Tagged {
  SL_REFLECTED_CLASS(Target)
  static void reflectClass(sl::ClassRecipe<Target>& recipe)
  {
    recipe.method("setRequest", sl::METHOD_REQUEST, &Target::setRequest);
    recipe.method("OnDoneResponse", sl::METHOD_RESPONSE, &Target::OnDoneResponse);
    recipe.method("withUnknown", sl::METHOD_BROADCAST, &Target::withUnknown);
    recipe.method("inspect", sl::METHOD_PRIVATE, &Target::inspect);
  }
  void setRequest(int number, const std::string& text, std::vector<int> list, std::map<int, std::string>& map)
  {
    mCalls.push_back("setRequest " + std::to_string(number) + " " + text + " " + std::to_string(list.size()) + " " +
                     std::to_string(map.size()));
  }
  void OnDoneResponse(hx::ErrorID result) { mCalls.push_back("OnDoneResponse " + std::to_string(result)); }
  void withUnknown(int before, Unknown unknown, int after)
  {
    mCalls.push_back("withUnknown " + std::to_string(before) + " " + std::to_string(unknown.mValue) + " " +
                     std::to_string(after));
  }
  void inspect(const std::string& text) const { mInspected = text; }
  std::vector<std::string> mCalls;
  mutable std::string mInspected;
};

TEST(Reflection, InvokeDecodesTheArgumentsAndCalls)
{
  const sl::MethodInfo* method = Target::getStaticTypeInfo()->GetMethod("setRequest");
  ASSERT_NE(method, nullptr);
  int number = 5;
  std::string text = "five";
  std::vector<int> list{1, 2, 3};
  std::map<int, std::string> map{{1, "one"}};
  sl::ArgContainer args;
  args.mArgs[0] = &number;
  args.mArgs[1] = &text;
  args.mArgs[2] = &list;
  args.mArgs[3] = &map;
  args.mCount = 4;
  RecordingMessage message;
  method->mSignature->serializeArgs(message, args);
  message.rewind();
  Target target;
  method->Invoke(sl::toInvocationTarget(&target), message);
  EXPECT_EQ(target.mCalls, std::vector<std::string>{"setRequest 5 five 3 1"});
  EXPECT_EQ(message.mismatches(), 0);
  EXPECT_EQ(message.remaining(), 0u);

  method->rawInvoke(sl::toInvocationTarget(&target), args);
  EXPECT_EQ(target.mCalls.back(), "setRequest 5 five 3 1");

  const sl::MethodInfo* constMethod = Target::getStaticTypeInfo()->GetMethod("inspect");
  sl::ArgContainer one;
  one.mArgs[0] = &text;
  one.mCount = 1;
  constMethod->rawInvoke(sl::toInvocationTarget(&target), one);
  EXPECT_EQ(target.mInspected, "five");
}

TEST(Reflection, AnErrorArgumentIsReadAsASignedInt)
{
  const sl::MethodInfo* method = Target::getStaticTypeInfo()->GetMethod("OnDoneResponse");
  const sl::TypeInfo* argument = method->mSignature->mArguments.at(0);
  EXPECT_EQ(argument->mTypeName, "enum");
  EXPECT_EQ(argument->mTypeTraits, 2049u);
  RecordingMessage message;
  message.WriteSignedInt(100131);
  message.rewind();
  message.clearOperations();
  Target target;
  method->Invoke(sl::toInvocationTarget(&target), message);
  EXPECT_EQ(message.operations(), Operations{"ReadSignedInt"});
  EXPECT_EQ(target.mCalls, std::vector<std::string>{"OnDoneResponse 100131"});
}

TEST(Reflection, ACallWithAnUnknownArgumentStillRunsWithDefaults)
{
  const sl::MethodInfo* method = Target::getStaticTypeInfo()->GetMethod("withUnknown");
  LogCapture capture;
  RecordingMessage message;
  int before = 1;
  Unknown unknown{9};
  int after = 2;
  sl::ArgContainer args;
  args.mArgs[0] = &before;
  args.mArgs[1] = &unknown;
  args.mArgs[2] = &after;
  args.mCount = 3;
  method->mSignature->serializeArgs(message, args);
  EXPECT_EQ(capture.linesWith("serialize unknown data type!").size(), 1u);
  message.rewind();
  Target target;
  method->Invoke(sl::toInvocationTarget(&target), message);
  EXPECT_EQ(target.mCalls, std::vector<std::string>{"withUnknown 1 0 2"});
  EXPECT_EQ(capture.linesWith("deserialize unknown data type!").size(), 1u);
}

TEST(Reflection, ACallMissingArgumentsIsNotMade)
{
  const sl::MethodInfo* method = Target::getStaticTypeInfo()->GetMethod("OnDoneResponse");
  LogCapture capture;
  Target target;
  sl::ArgContainer none;
  method->rawInvoke(sl::toInvocationTarget(&target), none);
  EXPECT_TRUE(target.mCalls.empty());
  EXPECT_EQ(capture.linesWith("without all its arguments").size(), 1u);
}

}  // namespace
