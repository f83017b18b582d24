#include "presentation/JsonMessage.h"

#include "graphic/Point.h"
#include "graphic/Rect.h"
#include "graphic/Rectlist.h"
#include "graphic/Region.h"
#include "mem/MemoryAtomList.h"
#include "presentation/JsonError.h"
#include "presentation/JsonReader.h"
#include "presentation/JsonValue.h"
#include "presentation/JsonWriter.h"
#include "time/DateTime.h"
#include "support/Bytes.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using sl::JsonMessage;
using sl::Message;

using sl::testing::bytesOf;

TEST(JsonMessage, NewAndObjectMessagesRender)
{
  JsonMessage m;
  EXPECT_EQ(m.asCompactString(), "[]");
  m.resetToObj();
  EXPECT_EQ(m.asCompactString(), R"({"Msg":[]})");
  m.WriteSignedInt(5);
  m.WriteStringToObj("a", "x");
  EXPECT_EQ(m.asCompactString(), R"({"Msg":[5],"a":"x"})");
  m.WriteStringToObj("a", "y");
  m.WriteSignedIntToObj("n", 1);
  m.WriteSignedInt(6);  // "Msg" stays open while members are added
  EXPECT_EQ(m.asCompactString(), R"({"Msg":[5,6],"a":"x","a":"y","n":1})");
  EXPECT_EQ(m.asCompactString("Msg"), "[5,6]");
  EXPECT_THROW(m.asCompactString("a"), sl::JsonTypeError);
  EXPECT_THROW(m.asCompactString("zz"), sl::JsonOutOfRange);
  std::ostringstream os;
  m << os;
  EXPECT_EQ(os.str(), m.asPrettyString());
  m.Clear();
  EXPECT_EQ(m.asCompactString(), "[]");
  EXPECT_THROW(m.WriteStringToObj("a", "x"), sl::JsonTypeError);
}

TEST(JsonMessage, WorkedExampleWritesAndReadsBack)
{
  const char* text = R"(["abc",-1,true,0.5,[[3,4]],["k",7],"aAVLTEoGAAJNASc=\n"])";
  JsonMessage m;
  m.WriteString("abc");
  m.WriteUnsignedInt(4294967295u);
  m.WriteBool(true);
  m.WriteDouble(0.5);
  m.WritePoint(hx::Point(3, 4));
  Message::WritePair pair{&m};
  m.StartWritePair(&pair);
  m.WriteString("k");
  m.WriteSignedInt(7);
  m.StopWritePair(&pair);
  m.WriteBinary(hx::mem::MemoryAtomList("abc", 3));
  EXPECT_EQ(m.asCompactString(), text);

  JsonMessage r;
  r.reset(text);
  std::string s, k;
  unsigned u = 0;
  bool b = false;
  double d = 0;
  hx::Point p;
  int i = 0;
  hx::mem::MemoryAtomList binary;
  r.ReadString(s);
  r.ReadUnsignedInt(u);
  r.ReadBool(b);
  r.ReadDouble(d);
  r.ReadPoint(p);
  Message::ReadPair readPair{&r};
  r.StartReadPair(&readPair);
  r.ReadString(k);
  r.ReadSignedInt(i);
  r.StopReadPair(&readPair);
  EXPECT_TRUE(r.HasUnparsedElements());
  r.ReadBinary(binary);
  EXPECT_EQ(s, "abc");
  EXPECT_EQ(u, 4294967295u);
  EXPECT_TRUE(b);
  EXPECT_EQ(d, 0.5);
  EXPECT_EQ(p, hx::Point(3, 4));
  EXPECT_EQ(k, "k");
  EXPECT_EQ(i, 7);
  EXPECT_EQ(bytesOf(binary), "abc");
  EXPECT_FALSE(r.HasUnparsedElements());
  EXPECT_FALSE(r.HasUnparsedCommands());
  EXPECT_THROW(r.ReadString(s), sl::JsonOutOfRange);
}

TEST(JsonMessage, ReadsNumbersAcrossKinds)
{
  JsonMessage m;
  double d = 0;
  m.reset("[1]");
  m.ReadDouble(d);
  EXPECT_EQ(d, 1.0);

  m.reset("[1.5]");
  int i = 42;
  EXPECT_THROW(m.ReadSignedInt(i), sl::JsonTypeError);
  EXPECT_EQ(i, 42);
  float f = 0;
  m.ReadFloat(f);  // the failed read left the cursor on 1.5
  EXPECT_EQ(f, 1.5f);

  for (const char* text : {"[-1]", "[18446744073709551615]"}) {
    unsigned long ul = 0;
    m.reset(text);
    m.ReadUnsignedLong(ul);
    EXPECT_EQ(ul, 18446744073709551615ul) << text;
  }

  m.reset("[70000,-1,4294967297,9223372036854775808,1e39]");
  short sh = 0;
  unsigned short ush = 0;
  unsigned int ui = 0;
  long l = 0;
  m.ReadSignedShort(sh);
  m.ReadUnsignedShort(ush);
  m.ReadUnsignedInt(ui);
  m.ReadSignedLong(l);
  m.ReadFloat(f);
  EXPECT_EQ(sh, static_cast<short>(70000 - 65536));
  EXPECT_EQ(ush, 65535);
  EXPECT_EQ(ui, 1u);
  EXPECT_EQ(l, static_cast<long>(-9223372036854775807 - 1));
  EXPECT_TRUE(std::isinf(f));


  m.reset(R"(["1",true,null])");
  bool b = false;
  std::string s;
  EXPECT_THROW(m.ReadSignedInt(i), sl::JsonTypeError);
  EXPECT_THROW(m.ReadDouble(d), sl::JsonTypeError);
  EXPECT_THROW(m.ReadBool(b), sl::JsonTypeError);
  m.ReadString(s);
  m.ReadBool(b);
  EXPECT_THROW(m.ReadString(s), sl::JsonTypeError);
  EXPECT_EQ(s, "1");
}

TEST(JsonMessage, UnsignedValuesWrittenNegativeReadBack)
{
  JsonMessage m;
  m.WriteUnsignedShort(65535);
  m.WriteUnsignedInt(4294967295u);
  m.WriteUnsignedLong(18446744073709551615ul);
  m.WriteUnsignedLong(9223372036854775808ul);
  m.WriteSignedShort(-32768);
  m.WriteSignedLong(-9223372036854775807 - 1);
  m.WriteFloat(0.1f);
  EXPECT_EQ(m.asCompactString(), "[65535,-1,-1,-9223372036854775808,-32768,-9223372036854775808,0.1000000014901161]");
  JsonMessage r;
  r.reset(m.asCompactString());
  unsigned short us = 0;
  unsigned u = 0;
  unsigned long ul1 = 0, ul2 = 0;
  short sh = 0;
  long l = 0;
  float f = 0;
  r.ReadUnsignedShort(us);
  r.ReadUnsignedInt(u);
  r.ReadUnsignedLong(ul1);
  r.ReadUnsignedLong(ul2);
  r.ReadSignedShort(sh);
  r.ReadSignedLong(l);
  r.ReadFloat(f);
  EXPECT_EQ(us, 65535);
  EXPECT_EQ(u, 4294967295u);
  EXPECT_EQ(ul1, 18446744073709551615ul);
  EXPECT_EQ(ul2, 9223372036854775808ul);
  EXPECT_EQ(sh, -32768);
  EXPECT_EQ(l, -9223372036854775807 - 1);
  EXPECT_EQ(f, 0.1f);
}

TEST(JsonMessage, NamedMembersOfTheReadRoot)
{
  JsonMessage m;
  m.reset(R"({"id":["x",3],"n":12,"s":"first","s":"second","o":{}})");
  EXPECT_TRUE(m.hasRdValue("id"));
  EXPECT_FALSE(m.hasRdValue("ID"));
  std::string s = "unchanged";
  int n = -5;
  m.ReadStringFromObj("missing", s);
  m.ReadSignedIntFromObj("missing", n);
  EXPECT_EQ(s, "unchanged");
  EXPECT_EQ(n, -5);
  m.ReadStringFromObj("s", s);
  m.ReadSignedIntFromObj("n", n);
  EXPECT_EQ(s, "first");
  EXPECT_EQ(n, 12);
  EXPECT_THROW(m.ReadSignedIntFromObj("s", n), sl::JsonTypeError);
  EXPECT_THROW(m.ReadStringFromObj("n", s), sl::JsonTypeError);
  EXPECT_EQ(m.rdValueAsCompactString("id"), R"(["x",3])");
  EXPECT_THROW(m.rdValueAsCompactString("n"), sl::JsonTypeError);
  EXPECT_THROW(m.rdValueAsCompactString("zz"), sl::JsonOutOfRange);

  // The root is an object: nothing is open for plain reads.
  EXPECT_THROW(m.ReadString(s), sl::JsonOutOfRange);
  m.StartReadVariantArrayFromObj("missing");
  EXPECT_THROW(m.ReadString(s), sl::JsonOutOfRange);
  EXPECT_THROW(m.StartReadVariantArrayFromObj("o"), sl::JsonTypeError);
  m.StartReadVariantArrayFromObj("id");
  unsigned u = 0;
  m.ReadString(s);
  m.ReadUnsignedInt(u);
  EXPECT_EQ(s, "x");
  EXPECT_EQ(u, 3u);
  EXPECT_THROW(m.ReadString(s), sl::JsonOutOfRange);
  m.StopReadVariantArrayFromObj();
  EXPECT_FALSE(m.HasUnparsedElements());

  m.reset("[1,2]");
  EXPECT_THROW(m.hasRdValue("id"), sl::JsonTypeError);
}

TEST(JsonMessage, VariantArrayOfTheWriteRoot)
{
  JsonMessage m;
  EXPECT_THROW(m.StartWriteVariantArrayToObj("params"), sl::JsonTypeError);
  m.resetToObj();
  m.WriteStringToObj("method", "kvs::get");
  m.StartWriteVariantArrayToObj("params");
  m.WriteString("key");
  m.WriteStringToObj("id", "c_1");
  m.WriteSignedInt(2);
  EXPECT_EQ(m.asCompactString(), R"({"Msg":[],"method":"kvs::get","params":["key",2],"id":"c_1"})");
  EXPECT_EQ(m.asCompactString("params"), R"(["key",2])");
}

TEST(JsonMessage, ReadsStructureAndSkipsWhatWasLeftUnread)
{
  JsonMessage m;
  m.reset(R"([[["a",1],["b",2]],[],[9,8,7],"end"])");
  Message::ReadArray map;
  map.mMessage = &m;
  m.StartReadArray(&map);
  EXPECT_EQ(map.mElementCount, 2u);
  EXPECT_FALSE(map.mComplexElements);
  Message::ReadPair pair{&m};
  std::string key;
  int value = 0;
  m.StartReadPair(&pair);
  m.ReadString(key);
  m.ReadSignedInt(value);
  m.StopReadPair(&pair);
  EXPECT_EQ(key, "a");
  EXPECT_EQ(value, 1);
  m.StopReadArray(&map);  // the second pair is left unread

  Message::ReadArray empty;
  empty.mMessage = &m;
  m.StartReadArray(&empty);
  EXPECT_EQ(empty.mElementCount, 0u);
  EXPECT_FALSE(m.HasUnparsedElements());
  m.StopReadArray(&empty);

  Message::ReadComplexType object{&m};
  m.StartReadComplexType(&object);
  m.ReadSignedInt(value);
  EXPECT_EQ(value, 9);
  m.StopReadComplexType(&object);

  Message::ReadArray notArray;
  notArray.mMessage = &m;
  EXPECT_THROW(m.StartReadArray(&notArray), sl::JsonTypeError);
  std::string s;
  m.ReadString(s);  // the failed start left the cursor on "end"
  EXPECT_EQ(s, "end");
}

TEST(JsonMessage, WritesNestedValuesButNoCallsOrReferences)
{
  JsonMessage m;
  Message::WriteArray map{&m};
  Message::WritePair pair{&m};
  Message::WriteComplexType object{&m};
  Message::WriteReference reference{&m};
  m.StartWriteArray(&map, true, "sl:map");
  m.StartWritePair(&pair);
  m.WriteString("k");
  m.StartWriteComplexType(&object, "SomeData");
  m.WriteBool(false);
  m.StartWriteReference(&reference, "SomeRMI", "/a/b");
  m.StopWriteReference(&reference);
  m.StopWriteComplexType(&object);
  m.StopWritePair(&pair);
  m.StopWriteArray(&map);
  EXPECT_EQ(m.asCompactString(), R"([[["k",[false]]]])");

  // More Stops than Starts close nothing further and leave writing refused.
  m.StopWriteArray(&map);
  m.StopWriteArray(&map);
  EXPECT_THROW(m.WriteBool(true), sl::JsonOutOfRange);
  EXPECT_EQ(m.asCompactString(), R"([[["k",[false]]]])");
}

TEST(JsonMessage, CommandsAndReferencesAreNeverFound)
{
  JsonMessage m;
  m.reset(R"([["x"]])");
  Message::TryReadReference reference;
  reference.mMessage = &m;
  reference.mReference = "stale";
  m.StartTryReadReference(&reference);
  EXPECT_TRUE(reference.mReference.empty());
  m.StopTryReadReference(&reference);
  {
    Message::ReadCommand command(&m);
    command.mMethodName = "untouched";
    m.StartReadCommand(&command);
    EXPECT_EQ(command.mMethodName, "untouched");
    EXPECT_FALSE(command.mIsValid);
  }
  EXPECT_EQ(m.ReadTypeName(), "");
  Message::ReadComplexType object{&m};
  m.StartReadComplexType(&object);
  std::string s;
  m.ReadString(s);
  EXPECT_EQ(s, "x");
}

// Two rectangles, a region of two boxes and an empty region.
hx::Region writeShapes(Message& m)
{
  m.WriteRect(hx::Rect(10, 20, 40, 60));
  m.WriteRect(hx::Rect(5, 5, 3, 9));
  hx::Region region;
  region.AddRect(0, 0, 2, 2);
  region.AddRect(5, 5, 1, 1);
  m.WriteRegion(region);
  m.WriteRegion(hx::Region());
  return region;
}

TEST(JsonMessage, PointsRectanglesAndRegions)
{
  JsonMessage m;
  const hx::Region region = writeShapes(m);
  EXPECT_EQ(m.asCompactString(), "[[[10,20,30,40]],[[5,5,0,0]],[[0,0,2,2,5,5,1,1]],[[]]]");

  hx::Rect r;
  m.reset("[[[10,20,30,40]]]");
  m.ReadRect(r);
  EXPECT_EQ(r, hx::Rect(10, 20, 40, 60));

  hx::Region read;
  m.reset("[[[0,0,2,2,5,5,1,1,9]]]");
  m.ReadRegion(read);
  EXPECT_TRUE(read.equals(region));

  hx::Point p(1, 1);
  for (const char* bad : {"[[[3]]]", "[[]]", "[[3,4]]", "[[[3,\"4\"]]]"}) {
    m.reset(bad);
    EXPECT_THROW(m.ReadPoint(p), sl::JsonError) << bad;
    EXPECT_EQ(p, hx::Point(1, 1)) << bad;
    EXPECT_TRUE(m.HasUnparsedElements()) << bad;
  }
  m.reset("[[[1,2,3]]]");
  EXPECT_THROW(m.ReadRect(r), sl::JsonOutOfRange);
}

TEST(JsonMessage, StringsPassUnchangedBothWays)
{
  std::string controls;
  for (int c = 1; c < 0x20; ++c) controls.push_back(static_cast<char>(c));
  const std::string values[] = {"line\nfeed", "gr\xc3\xbc\xc3\x9f", "\xff\xfe\x80", controls, std::string("a\0b", 3)};
  JsonMessage m;
  for (const std::string& v : values) m.WriteString(v);
  EXPECT_NE(m.asCompactString().find(R"("line\nfeed")"), std::string::npos);
  EXPECT_NE(m.asCompactString().find("\"gr\xc3\xbc\xc3\x9f\""), std::string::npos);
  JsonMessage r;
  r.reset(m.asCompactString());
  for (const std::string& v : values) {
    std::string s;
    r.ReadString(s);
    EXPECT_EQ(s, v);
  }
}

TEST(JsonMessage, TextThatDoesNotParseLeavesNothingToRead)
{
  JsonMessage m;
  m.reset(R"({"id":1})");
  m.reset("[1,");
  int i = 0;
  EXPECT_THROW(m.ReadSignedInt(i), sl::JsonOutOfRange);
  EXPECT_THROW(m.hasRdValue("id"), sl::JsonTypeError);
  EXPECT_FALSE(m.HasUnparsedElements());
  m.reset("[7] and more");
  m.ReadSignedInt(i);
  EXPECT_EQ(i, 7);
}

TEST(JsonMessage, CopiesGoOnFromTheSamePositionsInTheirOwnTrees)
{
  auto original = std::make_unique<JsonMessage>();
  original->resetToObj();
  original->WriteSignedInt(1);
  Message::WriteArray open{original.get()};
  original->StartWriteArray(&open, false, "sl:array[xs:int]");
  original->WriteSignedInt(2);
  original->reset(R"([["a","b"],"c"])");
  Message::ReadArray reading;
  reading.mMessage = original.get();
  original->StartReadArray(&reading);
  std::string s;
  original->ReadString(s);

  JsonMessage copy(*original);
  original->WriteSignedInt(99);
  original.reset();  // the copy refers to nothing of the original

  copy.WriteSignedInt(3);
  copy.WriteStringToObj("k", "v");
  EXPECT_EQ(copy.asCompactString(), R"({"Msg":[1,[2,3]],"k":"v"})");
  copy.ReadString(s);
  EXPECT_EQ(s, "b");
  copy.StopReadArray(&reading);
  copy.ReadString(s);
  EXPECT_EQ(s, "c");
  EXPECT_FALSE(copy.HasUnparsedElements());
}

TEST(JsonMessage, DateTimeValuesUseTheIsoForm)
{
  JsonMessage m;
  m.WriteDateTime(hx::time::DateTime(1'394'003'049, 0));
  JsonMessage r;
  r.reset(m.asCompactString());
  hx::time::DateTime t;
  r.ReadDateTime(t);
  EXPECT_EQ(t, hx::time::DateTime(1'394'003'049, 0));
  r.reset(R"(["not a date"])");
  r.ReadDateTime(t);
  EXPECT_EQ(t, hx::time::DateTime());
}

TEST(JsonMessage, CorruptBinaryIsADecodeErrorThatKeepsTheCursor)
{
  JsonMessage m;
  m.reset(R"(["aAVLTEoGAA==\n","aAVLTEoGAAJNASc=\n"])");
  hx::mem::MemoryAtomList block("old", 3);
  EXPECT_THROW(m.ReadBinary(block), sl::JsonDecodeError);
  EXPECT_EQ(bytesOf(block), "old");
  std::string s;
  m.ReadString(s);
  m.ReadBinary(block);
  EXPECT_EQ(bytesOf(block), "abc");
}

// A message whose root is an array writes its text as the values come; the
// object root is a tree written by JsonWriter. The same writes into the
// "Msg" array of an object root must give the same array text, and the
// pretty text must be the one of the text's tree.
TEST(JsonMessage, ArrayRootTextIsTheTextOfTheSameTree)
{
  std::string controls;
  for (int c = 0; c < 0x20; ++c) controls.push_back(static_cast<char>(c));
  struct Case {
    const char* name;
    std::function<void(Message&)> write;
  };
  const Case cases[] = {
      {"nothing", [](Message&) {}},
      {"strings",
       [&](Message& m) {
         for (const std::string& s : {std::string(), controls, std::string("\"\\/"), std::string("gr\xc3\xbc\xc3\x9f \xe2\x82\xac"),
                                      std::string("\x7f\x80\xff"), std::string("[,]\"]"), std::string(300, 'x')})
           m.WriteString(s);
       }},
      {"integers",
       [](Message& m) {
         m.WriteSignedInt(0);
         m.WriteSignedInt(INT_MIN);
         m.WriteSignedInt(INT_MAX);
         m.WriteUnsignedInt(4294967295u);
         m.WriteSignedShort(-32768);
         m.WriteUnsignedShort(65535);
         m.WriteSignedLong(LONG_MIN);
         m.WriteUnsignedLong(ULONG_MAX);
         m.WriteUnsignedLong(9223372036854775808ul);
       }},
      {"reals and booleans",
       [](Message& m) {
         for (double d : {0.5, 3.0, -0.0, 1.0e20, 1.0 / 3.0, -2.5e-300, 123456789012345678.0,
                          std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::infinity()})
           m.WriteDouble(d);
         m.WriteFloat(0.1f);
         m.WriteBool(true);
         m.WriteBool(false);
       }},
      {"empty and nested containers",
       [](Message& m) {
         Message::WriteArray a{&m}, b{&m}, c{&m};
         m.StartWriteArray(&a, false, "x");
         m.StopWriteArray(&a);
         m.StartWriteArray(&a, true, "x");
         m.StartWriteArray(&b, false, "x");
         m.StopWriteArray(&b);
         m.StartWriteArray(&b, false, "x");
         m.WriteSignedInt(1);
         m.StartWriteArray(&c, false, "x");
         m.StopWriteArray(&c);
         m.StopWriteArray(&b);
         m.WriteString("after");
         m.StopWriteArray(&a);
         m.WriteSignedInt(2);
       }},
      {"shapes, pairs and references",
       [](Message& m) {
         m.WritePoint(hx::Point(-3, 4));
         writeShapes(m);
         Message::WritePair pair{&m};
         Message::WriteComplexType object{&m};
         Message::WriteReference reference{&m};
         m.StartWritePair(&pair);
         m.WriteString("k");
         m.StartWriteComplexType(&object, "SomeData");
         m.StartWriteReference(&reference, "SomeRMI", "/a/b");
         m.StopWriteReference(&reference);
         m.StopWriteComplexType(&object);
         m.StopWritePair(&pair);
         m.WriteBinary(hx::mem::MemoryAtomList("abc", 3));
         m.WriteDateTime(hx::time::DateTime(1'394'003'049, 0));
       }},
      {"more Stops than Starts",
       [](Message& m) {
         Message::WriteArray a{&m};
         m.StartWriteArray(&a, false, "x");
         m.WriteSignedInt(1);
         m.StopWriteArray(&a);
         m.StopWriteArray(&a);
         m.StopWriteArray(&a);
         EXPECT_THROW(m.WriteSignedInt(2), sl::JsonOutOfRange);
         EXPECT_THROW(m.StartWriteArray(&a, false, "x"), sl::JsonOutOfRange);
       }},
  };
  for (const Case& c : cases) {
    JsonMessage text;
    c.write(text);
    JsonMessage tree;
    tree.resetToObj();
    c.write(tree);
    const std::string compact = text.asCompactString();
    EXPECT_EQ(compact, tree.asCompactString("Msg")) << c.name;
    sl::JsonValue parsed;
    ASSERT_TRUE(sl::JsonReader::parse(compact, parsed)) << c.name;
    EXPECT_EQ(text.asPrettyString(), sl::JsonWriter::write(parsed, sl::JsonWriter::Style::Pretty)) << c.name;
    // A copy goes on writing where the original stood.
    JsonMessage copy(text);
    for (JsonMessage* m : {&copy, &text, &tree}) {
      try {
        m->WriteString("tail");
      } catch (const sl::JsonOutOfRange&) {
      }
    }
    EXPECT_EQ(copy.asCompactString(), tree.asCompactString("Msg")) << c.name;
  }
}

// Writes into arrays left open are closed in the text, and writing goes on
// into them; Clear starts a new array root after an object root.
TEST(JsonMessage, OpenArraysCloseInTheTextAndTakeMoreValues)
{
  JsonMessage m;
  Message::WriteArray a{&m}, b{&m};
  m.StartWriteArray(&a, false, "x");
  m.StartWriteArray(&b, false, "x");
  m.WriteSignedInt(1);
  EXPECT_EQ(m.asCompactString(), "[[[1]]]");
  m.WriteSignedInt(2);
  m.StopWriteArray(&b);
  EXPECT_EQ(m.asCompactString(), "[[[1,2]]]");
  m.WriteSignedInt(3);
  EXPECT_EQ(m.asCompactString(), "[[[1,2],3]]");
  m.resetToObj();
  m.WriteSignedInt(4);
  m.Clear();
  m.WriteSignedInt(5);
  EXPECT_EQ(m.asCompactString(), "[5]");
}

// Taking the text gives what asCompactString gave, open arrays closed, for
// array and object roots alike, and leaves a write side that starts anew
// while the read side keeps its place.
TEST(JsonMessage, TakenTextIsTheCompactTextAndTheWriteSideStartsAnew)
{
  JsonMessage m;
  m.reset("[7,8]");
  Message::WriteArray a{&m};
  m.StartWriteArray(&a, false, "x");
  m.WriteString("long text \n with an escape");
  const std::string before = m.asCompactString();
  EXPECT_EQ(before, R"([["long text \n with an escape"]])");
  EXPECT_EQ(m.takeCompactString(), before);
  EXPECT_EQ(m.asCompactString(), "[]");
  int read = 0;
  m.ReadSignedInt(read);
  EXPECT_EQ(read, 7);
  m.WriteSignedInt(1);
  EXPECT_EQ(m.takeCompactString(), "[1]");

  m.resetToObj();
  m.WriteStringToObj("a", "x");
  EXPECT_EQ(m.takeCompactString(), R"({"Msg":[],"a":"x"})");
  EXPECT_EQ(m.asCompactString(), "[]");
  EXPECT_THROW(m.WriteStringToObj("a", "x"), sl::JsonTypeError);
}

// A member of an object root may be opened and read as often as wanted, and
// written back, with every text it had.
TEST(JsonMessage, MembersReadAgainGiveTheirTextsAgain)
{
  JsonMessage m;
  m.reset(R"({"id":["a text longer than a short string's buffer","y"]})");
  for (int round = 0; round < 2; ++round) {
    m.StartReadVariantArrayFromObj("id");
    std::string s;
    m.ReadString(s);
    EXPECT_EQ(s, "a text longer than a short string's buffer");
    m.StopReadVariantArrayFromObj();
  }
  EXPECT_EQ(m.rdValueAsCompactString("id"), R"(["a text longer than a short string's buffer","y"])");
}

// The messages of a thread pass one write buffer on: a message made while
// another holds it, one ended on another thread, a long text and a short
// one after it, a text taken and the message written again: each text is
// its own.
TEST(JsonMessageSpareBuffer, EveryMessageWritesItsOwnTextWhateverItsBuffer)
{
  const auto filled = [](JsonMessage& message, const std::string& word, int count) {
    for (int i = 0; i < count; ++i) message.WriteString(word);
  };
  const auto expected = [](const std::string& word, int count) {
    std::string text = "[";
    for (int i = 0; i < count; ++i) text += (i ? ",\"" : "\"") + word + "\"";
    return text + "]";
  };
  for (int round = 0; round < 3; ++round) {
    auto outer = std::make_unique<JsonMessage>();
    filled(*outer, "long text", 5000);
    {
      JsonMessage inner;
      filled(inner, "inner", 3);
      EXPECT_EQ(inner.takeCompactString(), expected("inner", 3));
    }
    EXPECT_EQ(outer->takeCompactString(), expected("long text", 5000));
    filled(*outer, "again", 2);
    EXPECT_EQ(outer->asCompactString(), expected("again", 2));
    outer.reset();

    {
      JsonMessage small;
      filled(small, "x", 1);
      const std::string text = small.takeCompactString();
      EXPECT_EQ(text, expected("x", 1));
      // Not the room the long text before needed.
      EXPECT_LT(text.capacity(), 1024u);
    }

    auto leaving = std::make_unique<JsonMessage>();
    filled(*leaving, "elsewhere", 4);
    std::thread([&leaving] { leaving.reset(); }).join();
    JsonMessage after;
    filled(after, "after", 2);
    EXPECT_EQ(after.takeCompactString(), expected("after", 2));
  }
}

// A message that took the buffer of a long text before writes over that
// text's bytes; a copy made while it writes has the text so far and no
// byte beyond it, and each goes on with its own text.
TEST(JsonMessageSpareBuffer, ACopyMadeWhileWritingGoesOnWithItsOwnText)
{
  {
    JsonMessage before;
    for (int i = 0; i < 2000; ++i) before.WriteString("a text that leaves its bytes in the room");
    before.takeCompactString();
  }
  JsonMessage original;
  original.WriteString("a");
  Message::WriteArray open{&original};
  original.StartWriteArray(&open, false, "sl:array[xs:int]");
  original.WriteSignedInt(1);

  JsonMessage copy(original);
  original.WriteSignedInt(2);
  copy.WriteSignedInt(3);
  copy.WriteBool(false);
  copy.WriteDouble(0.5);
  copy.StopWriteArray(nullptr);
  copy.WriteString(std::string(100, 'y'));
  EXPECT_EQ(copy.takeCompactString(), "[\"a\",[1,3,false,0.5],\"" + std::string(100, 'y') + "\"]");
  EXPECT_EQ(original.asCompactString(), R"(["a",[1,2]])");
  original.StopWriteArray(nullptr);
  original.WriteSignedLong(-9223372036854775807L - 1);
  EXPECT_EQ(original.takeCompactString(), R"(["a",[1,2],-9223372036854775808])");
}

}  // namespace
