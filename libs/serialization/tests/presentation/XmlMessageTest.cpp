#include "presentation/XmlMessage.h"

#include "GermanLocale.h"
#include "graphic/Point.h"
#include "graphic/Rect.h"
#include "graphic/Rectlist.h"
#include "graphic/Region.h"
#include "presentation/AddressLabel.h"
#include "presentation/SerialScatterGather.h"
#include "support/Bytes.h"
#include "support/LogCapture.h"
#include "time/Clock.h"
#include "time/DateTime.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cstring>
#include <sstream>
#include <string>

namespace {

using hx::mem::MemoryAtomList;
using hx::smart_ptr::SmartPtr;
using norvale::testing::LogCapture;
using sl::Message;
using sl::XmlMessage;

using sl::testing::bytesOf;

std::string printedBody(XmlMessage& m) { return bytesOf(m.GetBinaryPackage()->mXml); }

// A reader over what `writer` wrote, through a serial buffer.
void readBack(XmlMessage& writer, XmlMessage& reader)
{
  SmartPtr<sl::SerialScatterGather> package = writer.GetBinaryPackage();
  reader.Initialize(*package, SmartPtr<sl::TypeRepository>());
}

template <class Body>
void inCommand(XmlMessage& m, sl::AddressLabel label, Body body)
{
  Message::WriteCommand cmd{&m};
  m.StartWriteCommand(&cmd, label);
  body();
  m.StopWriteCommand(&cmd);
}

TEST(XmlMessage, PrintsTheCallExampleByteForByte)
{
  XmlMessage m;
  inCommand(m, sl::AddressLabel("RpcServerBios", "ResponseHasType"), [&] {
    m.WriteString("sl:Point");
    m.WriteBool(true);
  });
  EXPECT_EQ(printedBody(m),
            "<Msg>\n"
            "\t<Cmd ref=\"RpcServerBios\" foo=\"ResponseHasType\">\n"
            "\t\t<Val type=\"xs:string\" val=\"sl:Point\"/>\n"
            "\t\t<Val type=\"xs:boolean\" val=\"true\"/>\n"
            "\t</Cmd>\n"
            "</Msg>\n");
}

TEST(XmlMessage, PrintsTheFurtherForms)
{
  XmlMessage m;
  sl::AddressLabel label("obj/path", "f", true);
  inCommand(m, label, [&] {
    m.WritePoint(hx::Point(3, 4));
    Message::WriteArray strings{&m};
    m.StartWriteArray(&strings, false, "sl:array[xs:string]");
    m.WriteString("a#b");
    m.WriteString("c");
    m.StopWriteArray(&strings);
    Message::WriteArray map{&m};
    m.StartWriteArray(&map, true, "sl:dict[xs:int,xs:string]");
    Message::WritePair pair{&m};
    m.StartWritePair(&pair);
    m.WriteSignedInt(1);
    m.WriteString("a");
    m.StopWritePair(&pair);
    m.StopWriteArray(&map);
    MemoryAtomList bytes;
    for (int i = 0; i < 1024; ++i) {
      const char c = static_cast<char>(i);
      bytes.push_back(&c, 1);
    }
    m.WriteBinary(bytes);
  });
  SmartPtr<sl::SerialScatterGather> package = m.GetBinaryPackage();
  EXPECT_EQ(bytesOf(package->mXml),
            "<Msg>\n"
            "\t<Cmd ref=\"obj/path\" foo=\"f\" isStatic=\"true\">\n"
            "\t\t<Val type=\"sl:Point\" isComplex=\"true\">\n"
            "\t\t\t<Val type=\"sl:array[xs:int]\" arraySize=\"2\">3,4</Val>\n"
            "\t\t</Val>\n"
            "\t\t<Val type=\"sl:array[xs:string]\" arraySize=\"2\">a\\#b#quot;c</Val>\n"
            "\t\t<Val type=\"sl:dict[xs:int,xs:string]\" isComplex=\"true\">\n"
            "\t\t\t<Val val=\"1\"/>\n"
            "\t\t\t<Val type=\"xs:string\" val=\"a\"/>\n"
            "\t\t</Val>\n"
            "\t\t<Val type=\"sl:byteArray\" val=\"1024\"/>\n"
            "\t</Cmd>\n"
            "</Msg>\n");
  ASSERT_EQ(package->mBinary.size(), 1024u);
  unsigned char last = 0;
  package->mBinary.copy_back(&last, 1);
  EXPECT_EQ(last, 255u);
  // The appendix was moved out: a second package has none.
  EXPECT_TRUE(m.GetBinaryPackage()->mBinary.empty());
}

// A message may send its next text in the package it handed out before,
// once the receiver dropped it; a receiver must never see the difference.
TEST(XmlMessage, APackageHandedOutAgainIsLikeANewOne)
{
  XmlMessage m;
  m.WriteString("first");
  SmartPtr<sl::SerialScatterGather> first = m.GetBinaryPackage();
  const std::string firstText = bytesOf(first->mXml);

  // Still held: the next message travels in a package of its own.
  m.Clear();
  m.WriteString("second");
  SmartPtr<sl::SerialScatterGather> second = m.GetBinaryPackage();
  EXPECT_NE(second.get(), first.get());
  EXPECT_EQ(bytesOf(first->mXml), firstText);
  const std::string secondText = bytesOf(second->mXml);
  EXPECT_NE(secondText, firstText);

  // The receiver changed everything it may change, and shares the slices
  // of both lists with lists of its own (a hand-over, not a view).
  second->SetStackProperties(SmartPtr<sl::TransportProperties>(new sl::TransportProperties(7)));
  second->SetApplicationProperties(SmartPtr<sl::TransportProperties>(new sl::TransportProperties(3)));
  second->mChannelId = 12;
  second->mTimeStamp = 99;
  second->mBinary.push_back("xy", 2);
  MemoryAtomList sharedText;
  sharedText = second->mXml;
  MemoryAtomList sharedBinary;
  sharedBinary = second->mBinary;
  first = SmartPtr<sl::SerialScatterGather>();
  second = SmartPtr<sl::SerialScatterGather>();

  for (const bool withBinary : {false, true}) {
    SCOPED_TRACE(withBinary);
    m.Clear();
    m.WriteString("third");
    if (withBinary) m.WriteBinary(MemoryAtomList("abc", 3));
    SmartPtr<sl::SerialScatterGather> third = m.GetBinaryPackage();
    EXPECT_EQ(third->GetStackProperties().get(), nullptr);
    EXPECT_EQ(third->GetApplicationProperties().get(), nullptr);
    EXPECT_EQ(third->mPriorityLevel, 0);
    EXPECT_EQ(third->mChannelId, -2);
    EXPECT_EQ(third->mTimeStamp, 0u);
    EXPECT_TRUE(third->good());
    EXPECT_EQ(bytesOf(third->mBinary), withBinary ? "abc" : "");
    third->mBinary.push_back("z", 1);
    XmlMessage reader;
    reader.Initialize(*third, SmartPtr<sl::TypeRepository>());
    std::string value;
    reader.ReadString(value);
    EXPECT_EQ(value, "third");

    // What the receiver kept of the package it dropped is untouched.
    EXPECT_EQ(bytesOf(sharedText), secondText);
    EXPECT_EQ(bytesOf(sharedBinary), "xy");
  }
}

TEST(XmlMessage, IntsCarryNoTypeAndUnsignedMaximaPrintAsMinusOne)
{
  XmlMessage m;
  m.WriteSignedInt(-7);
  m.WriteUnsignedInt(4294967295u);
  m.WriteUnsignedLong(ULONG_MAX);
  m.WriteSignedLong(LONG_MIN);
  EXPECT_EQ(printedBody(m),
            "<Msg>\n\t<Val val=\"-7\"/>\n\t<Val val=\"-1\"/>\n\t<Val type=\"xs:long\" val=\"-1\"/>\n"
            "\t<Val type=\"xs:long\" val=\"-9223372036854775808\"/>\n</Msg>\n");
  XmlMessage r;
  readBack(m, r);
  EXPECT_EQ(r.ReadTypeName(), "xs:int");
  int i = 0;
  r.ReadSignedInt(i);
  EXPECT_EQ(i, -7);
  unsigned u = 0;
  r.ReadUnsignedInt(u);
  EXPECT_EQ(u, 4294967295u);
  EXPECT_EQ(r.ReadTypeName(), "xs:long");
  unsigned long ul = 0;
  r.ReadUnsignedLong(ul);
  EXPECT_EQ(ul, ULONG_MAX);
  long l = 0;
  r.ReadSignedLong(l);
  EXPECT_EQ(l, LONG_MIN);
  EXPECT_EQ(r.ReadTypeName(), "");
}

// What a peer sends need not be what this message writes: an int value reads
// as the C library reads the text (leading blanks and plus, trailing bytes
// ignored, the long result cut to its low 32 bits), alone and in an array.
TEST(XmlMessage, IntTextsReadAsTheCLibraryReadsThem)
{
  const struct {
    const char* text;
    int expected;
  } cases[] = {
      {"12", 12},
      {"0012", 12},
      {"-0", 0},
      {"+5", 5},
      {" 7", 7},
      {"12abc", 12},
      {"999999999", 999999999},
      {"1234567890", 1234567890},
      {"2147483647", INT_MAX},
      {"2147483648", INT_MIN},
      {"-2147483649", INT_MAX},
      {"99999999999999999999", -1},
      {"", 0},
      {"-", 0},
      {"abc", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    XmlMessage r;
    r.reset(std::string("<Msg><Val val='") + c.text + "'/><Val type='sl:array[xs:int]' arraySize='2'>" + c.text +
            ",3</Val></Msg>");
    int alone = 42;
    r.ReadSignedInt(alone);
    EXPECT_EQ(alone, c.expected);
    Message::ReadArray a;
    a.mMessage = &r;
    r.StartReadArray(&a);
    int first = 42, second = 42;
    r.ReadSignedInt(first);
    r.ReadSignedInt(second);
    r.StopReadArray(&a);
    EXPECT_EQ(first, c.expected);
    EXPECT_EQ(second, 3);
  }
}

TEST(XmlMessage, ArraySizeIsLeftOutForOneElementAndZeroForNone)
{
  XmlMessage m;
  auto scalarArray = [&](int n) {
    Message::WriteArray a{&m};
    m.StartWriteArray(&a, false, "sl:array[xs:int]");
    for (int i = 0; i < n; ++i) m.WriteSignedInt(i + 5);
    m.StopWriteArray(&a);
  };
  scalarArray(1);
  scalarArray(0);
  hx::Region region;
  region.SetRectsRgn(hx::Rectlist{hx::Rect(0, 0, 10, 10), hx::Rect(20, 0, 30, 10), hx::Rect(0, 20, 5, 25)});
  m.WriteRegion(region);
  m.WriteRect(hx::Rect(5, 6, 5, 9));  // not wider than nothing
  EXPECT_EQ(printedBody(m),
            "<Msg>\n"
            "\t<Val type=\"sl:array[xs:int]\">5</Val>\n"
            "\t<Val type=\"sl:array[xs:int]\" arraySize=\"0\"/>\n"
            "\t<Val type=\"sl:Region\" isComplex=\"true\">\n"
            "\t\t<Val type=\"sl:array[xs:int]\" arraySize=\"12\">0,0,10,10,20,0,10,10,0,20,5,5</Val>\n"
            "\t</Val>\n"
            "\t<Val type=\"sl:Rect\" isComplex=\"true\">\n"
            "\t\t<Val type=\"sl:array[xs:int]\" arraySize=\"4\">5,6,0,0</Val>\n"
            "\t</Val>\n"
            "</Msg>\n");

  XmlMessage r;
  readBack(m, r);
  Message::ReadArray one;
  one.mMessage = &r;
  r.StartReadArray(&one);
  EXPECT_EQ(one.mElementCount, 1u);
  EXPECT_FALSE(one.mComplexElements);
  int v = 0;
  r.ReadSignedInt(v);
  EXPECT_EQ(v, 5);
  r.StopReadArray(&one);
  Message::ReadArray none;
  none.mMessage = &r;
  r.StartReadArray(&none);
  EXPECT_EQ(none.mElementCount, 0u);
  r.StopReadArray(&none);
  hx::Region back;
  r.ReadRegion(back);
  EXPECT_TRUE(back.equals(region));
  hx::Rect rect(1, 1, 2, 2);
  r.ReadRect(rect);
  EXPECT_EQ(rect, hx::Rect(5, 6, 5, 6));
  EXPECT_TRUE(rect.isEmpty());
}

TEST(XmlMessage, StringArraysKeepSeparatorsBackslashesAndEmptyStrings)
{
  const std::string values[] = {"a#quot;b", "", "c\\d", "#", "\\", "plain", "x\\#quot;y", "end#"};
  XmlMessage m;
  Message::WriteArray a{&m};
  m.StartWriteArray(&a, false, "sl:array[xs:string]");
  for (const std::string& s : values) m.WriteString(s);
  m.StopWriteArray(&a);
  XmlMessage r;
  readBack(m, r);
  Message::ReadArray in;
  in.mMessage = &r;
  r.StartReadArray(&in);
  ASSERT_EQ(in.mElementCount, std::size(values));
  for (const std::string& s : values) {
    std::string got = "unset";
    r.ReadString(got);
    EXPECT_EQ(got, s);
  }
  r.StopReadArray(&in);
}

TEST(XmlMessage, StringArrayPiecesLoseTheirEscapesAndEndWithTheText)
{
  XmlMessage r;
  r.reset("<Msg><Val type='sl:array[xs:string]' arraySize='3'>a\\#b\\\\#quot;#quot;c\\</Val></Msg>");
  Message::ReadArray in;
  in.mMessage = &r;
  r.StartReadArray(&in);
  ASSERT_EQ(in.mElementCount, 3u);
  for (const char* expected : {"a#b\\", "", "c"}) {
    std::string got = "unset";
    r.ReadString(got);
    EXPECT_EQ(got, expected);
  }
  std::string past = "kept";
  r.ReadString(past);
  EXPECT_EQ(past, "kept");
  r.StopReadArray(&in);
}

TEST(XmlMessage, EveryValueKindRoundTrips)
{
  auto run = [] {
    XmlMessage m;
    MemoryAtomList first, second;
    first.write("first bytes");
    second.write(std::string(9000, 'x'));
    hx::Region region;
    region.SetRectsRgn(hx::Rectlist{hx::Rect(-5, -5, 5, 5), hx::Rect(100, 100, 300, 101)});
    const hx::time::DateTime when(1'394'003'049, 0);
    inCommand(m, sl::AddressLabel("a/b", "Call"), [&] {
      m.WriteBool(false);
      m.WriteSignedShort(SHRT_MIN);
      m.WriteUnsignedShort(USHRT_MAX);
      m.WriteSignedInt(INT_MIN);
      m.WriteUnsignedInt(3'000'000'000u);
      m.WriteSignedLong(LONG_MAX);
      m.WriteUnsignedLong(ULONG_MAX - 1);
      m.WriteFloat(0.1f);
      m.WriteFloat(FLT_MAX);
      m.WriteDouble(-0.5);
      m.WriteDouble(DBL_MIN);
      m.WriteString("<&\"'>\xc3\xa4");
      m.WriteBinary(first);
      m.WriteBinary(second);
      m.WritePoint(hx::Point(INT_MIN, INT_MAX));
      m.WriteRect(hx::Rect(INT_MIN, -1, INT_MAX, 7));
      m.WriteRegion(region);
      m.WriteDateTime(when);
      Message::WriteArray doubles{&m};
      m.StartWriteArray(&doubles, false, "sl:array[xs:double]");
      m.WriteDouble(0.25);
      m.WriteDouble(1e300);
      m.StopWriteArray(&doubles);
    });
    XmlMessage r;
    readBack(m, r);
    Message::ReadCommand cmd(&r);
    r.StartReadCommand(&cmd);
    ASSERT_TRUE(cmd.mIsValid);
    EXPECT_EQ(cmd.mObjectReference, "a/b");
    EXPECT_EQ(cmd.mMethodName, "Call");
    EXPECT_FALSE(cmd.mIsStatic);
    EXPECT_TRUE(cmd.mHasArguments);
    bool b = true;
    short s = 0;
    unsigned short us = 0;
    int i = 0;
    unsigned u = 0;
    long l = 0;
    unsigned long ul = 0;
    float f1 = 0, f2 = 0;
    double d1 = 0, d2 = 0;
    std::string str;
    MemoryAtomList b1, b2;
    hx::Point p;
    hx::Rect rect;
    hx::Region reg;
    hx::time::DateTime t;
    r.ReadBool(b);
    r.ReadSignedShort(s);
    r.ReadUnsignedShort(us);
    r.ReadSignedInt(i);
    r.ReadUnsignedInt(u);
    r.ReadSignedLong(l);
    r.ReadUnsignedLong(ul);
    r.ReadFloat(f1);
    r.ReadFloat(f2);
    r.ReadDouble(d1);
    r.ReadDouble(d2);
    r.ReadString(str);
    r.ReadBinary(b1);
    r.ReadBinary(b2);
    r.ReadPoint(p);
    r.ReadRect(rect);
    r.ReadRegion(reg);
    r.ReadDateTime(t);
    Message::ReadArray doubles;
    doubles.mMessage = &r;
    r.StartReadArray(&doubles);
    double a0 = 0, a1 = 0;
    r.ReadDouble(a0);
    r.ReadDouble(a1);
    r.StopReadArray(&doubles);
    EXPECT_FALSE(b);
    EXPECT_EQ(s, SHRT_MIN);
    EXPECT_EQ(us, USHRT_MAX);
    EXPECT_EQ(i, INT_MIN);
    EXPECT_EQ(u, 3'000'000'000u);
    EXPECT_EQ(l, LONG_MAX);
    EXPECT_EQ(ul, ULONG_MAX - 1);
    EXPECT_EQ(f1, 0.1f);
    EXPECT_EQ(f2, FLT_MAX);
    EXPECT_EQ(d1, -0.5);
    EXPECT_EQ(d2, DBL_MIN);
    EXPECT_EQ(str, "<&\"'>\xc3\xa4");
    EXPECT_EQ(bytesOf(b1), "first bytes");
    EXPECT_EQ(bytesOf(b2), std::string(9000, 'x'));
    EXPECT_EQ(p, hx::Point(INT_MIN, INT_MAX));
    EXPECT_EQ(rect, hx::Rect(INT_MIN, -1, INT_MAX, 7));
    EXPECT_TRUE(reg.equals(region));
    EXPECT_EQ(t.seconds(), when.seconds());
    EXPECT_EQ(a0, 0.25);
    EXPECT_EQ(a1, 1e300);
    EXPECT_TRUE(r.good());
  };
  run();
  // Number texts do not follow the locale.
  norvale::testing::GermanNumericLocale german;
  ASSERT_TRUE(german.active()) << german.problem();
  run();
}

TEST(XmlMessage, ReadsCallsInOrderAndTellsWhenNoneIsLeft)
{
  XmlMessage m;
  inCommand(m, sl::AddressLabel("one", "First"), [&] { m.WriteSignedInt(1); });
  inCommand(m, sl::AddressLabel("two", "Second", true), [] {});
  XmlMessage r;
  readBack(m, r);
  ASSERT_TRUE(r.HasUnparsedCommands());
  {
    Message::ReadCommand cmd(&r);
    r.StartReadCommand(&cmd);
    EXPECT_EQ(cmd.mMethodName, "First");
    // The argument is left unread: the end of the scope skips it.
  }
  EXPECT_TRUE(r.HasUnparsedCommands());
  {
    Message::ReadCommand cmd(&r);
    r.StartReadCommand(&cmd);
    EXPECT_EQ(cmd.mMethodName, "Second");
    EXPECT_TRUE(cmd.mIsStatic);
    EXPECT_FALSE(cmd.mHasArguments);
    r.StopReadCommand(&cmd);  // and the destructor's second call does nothing
  }
  EXPECT_FALSE(r.HasUnparsedCommands());
  Message::ReadCommand after(&r);
  r.StartReadCommand(&after);
  EXPECT_FALSE(after.mIsValid);
}

TEST(XmlMessage, ReferencesAreFoundWithoutConsumingOtherValues)
{
  XmlMessage m;
  Message::WriteReference ref{&m};
  m.StartWriteReference(&ref, "FooRMI", "srv/obj");
  m.StopWriteReference(&ref);
  Message::WriteReference plain{&m};
  m.StartWriteReference(&plain, "xs:int", "srv/two");
  m.StopWriteReference(&plain);
  Message::WriteComplexType complex{&m};
  m.StartWriteComplexType(&complex, "Thing");
  m.WriteSignedInt(9);
  m.StopWriteComplexType(&complex);
  EXPECT_EQ(printedBody(m),
            "<Msg>\n"
            "\t<Val type=\"FooRMI\" isComplex=\"true\" isRef=\"true\" val=\"srv/obj\"/>\n"
            "\t<Val isComplex=\"true\" isRef=\"true\" val=\"srv/two\"/>\n"
            "\t<Val type=\"Thing\" isComplex=\"true\">\n\t\t<Val val=\"9\"/>\n\t</Val>\n"
            "</Msg>\n");
  XmlMessage r;
  readBack(m, r);
  for (const char* path : {"srv/obj", "srv/two"}) {
    Message::TryReadReference t;
    t.mMessage = &r;
    r.StartTryReadReference(&t);
    EXPECT_EQ(t.mReference, path);
    r.StopTryReadReference(&t);
  }
  Message::TryReadReference none;
  none.mMessage = &r;
  r.StartTryReadReference(&none);
  EXPECT_EQ(none.mReference, "");
  r.StopTryReadReference(&none);
  EXPECT_EQ(r.ReadTypeName(), "Thing");
  Message::ReadComplexType in{&r};
  r.StartReadComplexType(&in);
  int v = 0;
  r.ReadSignedInt(v);
  EXPECT_EQ(v, 9);
  r.StopReadComplexType(&in);
  EXPECT_EQ(r.ReadTypeName(), "");
}

TEST(XmlMessage, FortyNestedScopesAreWrittenAndReadBack)
{
  constexpr int kDepth = 40;
  XmlMessage m;
  Message::WriteComplexType scopes[kDepth];
  for (int i = 0; i < kDepth; ++i) {
    scopes[i].mMessage = &m;
    m.StartWriteComplexType(&scopes[i], "Level");
    m.WriteSignedInt(i);
  }
  for (int i = kDepth - 1; i >= 0; --i) {
    m.WriteSignedInt(100 + i);
    m.StopWriteComplexType(&scopes[i]);
  }
  m.WriteSignedInt(-1);
  XmlMessage r;
  readBack(m, r);
  Message::ReadComplexType in[kDepth];
  for (int i = 0; i < kDepth; ++i) {
    in[i].mMessage = &r;
    r.StartReadComplexType(&in[i]);
    int v = -5;
    r.ReadSignedInt(v);
    EXPECT_EQ(v, i);
  }
  for (int i = kDepth - 1; i >= 0; --i) {
    int v = -5;
    r.ReadSignedInt(v);
    EXPECT_EQ(v, 100 + i);
    r.StopReadComplexType(&in[i]);
  }
  int last = 0;
  r.ReadSignedInt(last);
  EXPECT_EQ(last, -1);
}

TEST(XmlMessage, AMalformedBodyIsLoggedAndRunsNoCommand)
{
  const std::string deep = [] {
    std::string s = "<Msg><Cmd ref='x' foo='y'>";
    for (int i = 0; i < 60000; ++i) s += "<Val>";
    return s + "</Cmd></Msg>";
  }();
  for (const std::string& body : {std::string("<Msg><Cmd ref='x' foo='y'></Val></Msg>"), deep}) {
    LogCapture log;
    XmlMessage r;
    MemoryAtomList xml;
    xml.write(body);
    r.Initialize(xml, MemoryAtomList(), SmartPtr<sl::TypeRepository>());
    EXPECT_FALSE(r.HasUnparsedCommands());
    EXPECT_FALSE(r.good());
    Message::ReadCommand cmd(&r);
    r.StartReadCommand(&cmd);
    EXPECT_FALSE(cmd.mIsValid);
    const auto lines = log.linesWith("Could not parse a document of " + std::to_string(body.size()) + " bytes");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(log.linesWith("<Cmd").empty());
    EXPECT_NE(lines[0].text.find("libs/serialization/src/presentation/XmlMessage(55)"), std::string::npos);
  }
}

TEST(XmlMessage, OneReadTooManyLogsTwoLinesAndKeepsTheDestination)
{
  XmlMessage m;
  m.WriteSignedInt(1);
  XmlMessage r;
  readBack(m, r);
  int v = 0;
  r.ReadSignedInt(v);
  LogCapture log;
  int kept = 42;
  r.ReadSignedInt(kept);
  std::string s = "kept";
  r.ReadString(s);
  EXPECT_EQ(kept, 42);
  EXPECT_EQ(s, "kept");
  const auto first = log.linesWith("could not read value within document: 1 values read of a document of ");
  const auto second = log.linesWith("Last Node: Val");
  ASSERT_EQ(first.size(), 2u);
  ASSERT_EQ(second.size(), 2u);
  EXPECT_NE(first[0].text.find("XmlMessage(947)"), std::string::npos);
  EXPECT_NE(second[0].text.find("XmlMessage(950)"), std::string::npos);
  tm when;
  std::memset(&when, 0x55, sizeof when);
  r.ReadDateTime(when);  // the calendar form is cleared first
  EXPECT_EQ(when.tm_year, 0);
  EXPECT_EQ(when.tm_mday, 0);
}

// A reader that reads one value too many has just passed the values before,
// which may be a tunnel address with its password: the log tells where the
// reader stands and how large the message is, and holds none of its text.
TEST(XmlMessage, AReadTooManyLogsPositionAndSizeButNoValue)
{
  const std::string secret = "Zq7-s3cr3t-Key";
  const std::string url = "ssh://support:" + secret + "@relay.example:22";
  XmlMessage m;
  m.WriteSignedInt(7);
  m.WriteString(url);
  MemoryAtomList bytes;
  bytes.write(secret);
  m.WriteBinary(bytes);
  SmartPtr<sl::SerialScatterGather> package = m.GetBinaryPackage();
  const std::size_t size = bytesOf(package->mXml).size();
  XmlMessage r;
  r.Initialize(*package, SmartPtr<sl::TypeRepository>());
  int n = 0;
  std::string s;
  MemoryAtomList back;
  r.ReadSignedInt(n);
  r.ReadString(s);
  ASSERT_EQ(s, url);
  LogCapture log;
  r.ReadBinary(back);  // the last value: still there
  EXPECT_TRUE(log.lines().empty());
  std::string past = "kept";
  r.ReadString(past);
  EXPECT_EQ(past, "kept");
  const auto lines = log.lines();
  ASSERT_EQ(lines.size(), 2u);
  for (const auto& line : lines) {
    EXPECT_EQ(line.text.find(secret), std::string::npos) << line.text;
    EXPECT_EQ(line.text.find("relay.example"), std::string::npos) << line.text;
  }
  EXPECT_NE(lines[0].text.find("3 values read of a document of " + std::to_string(size) + " bytes"),
            std::string::npos)
      << lines[0].text;
  EXPECT_NE(lines[1].text.find("Last Node: Val of type sl:byteArray"), std::string::npos) << lines[1].text;

  // A malformed message holding the same address logs its size only.
  LogCapture parseLog;
  const std::string broken = "<Msg><Val type='xs:string' val='" + url + "'></Msg>";
  XmlMessage b;
  b.reset(broken);
  ASSERT_EQ(parseLog.lines().size(), 1u);
  EXPECT_EQ(parseLog.lines()[0].text.find(secret), std::string::npos) << parseLog.lines()[0].text;
  EXPECT_NE(parseLog.lines()[0].text.find(std::to_string(broken.size()) + " bytes"), std::string::npos);
}

TEST(XmlMessage, ABodyWithoutMsgIsReadFromItsTopLevel)
{
  XmlMessage r;
  r.reset("<Cmd ref='r' foo='f'><Val val='5'/></Cmd>");
  ASSERT_TRUE(r.HasUnparsedCommands());
  Message::ReadCommand cmd(&r);
  r.StartReadCommand(&cmd);
  EXPECT_EQ(cmd.mObjectReference, "r");
  int v = 0;
  r.ReadSignedInt(v);
  EXPECT_EQ(v, 5);
}

TEST(XmlMessage, AHugeArraySizeIsCutToWhatTheArrayHolds)
{
  LogCapture log;
  XmlMessage r;
  r.reset("<Msg><Val type='sl:array[Thing]' arraySize='4294967295' isComplex='true'><Val val='1'/><Val val='2'/></Val>"
          "<Val type='sl:array[xs:int]' arraySize='4294967295'>1,2,3</Val>"
          "<Val type='sl:array[xs:string]' arraySize='99'>a#quot;b</Val></Msg>");
  for (std::uint32_t expected : {2u, 3u, 2u}) {
    Message::ReadArray a;
    a.mMessage = &r;
    r.StartReadArray(&a);
    EXPECT_EQ(a.mElementCount, expected);
    for (std::uint32_t i = 0; i < a.mElementCount; ++i) {
      std::string s;
      if (expected == 3) {
        int v = 0;
        r.ReadSignedInt(v);
        s = std::to_string(v);
        EXPECT_EQ(v, static_cast<int>(i) + 1);
      } else {
        r.ReadString(s);
      }
      EXPECT_FALSE(s.empty());
    }
    r.StopReadArray(&a);
  }
  EXPECT_EQ(log.linesWith("holds only").size(), 3u);
  EXPECT_TRUE(log.linesWith("could not read value").empty());
}

TEST(XmlMessage, ABinaryLengthBeyondTheAppendixTakesNothing)
{
  XmlMessage m;
  MemoryAtomList bytes;
  bytes.write("12345");
  m.WriteBinary(bytes);
  SmartPtr<sl::SerialScatterGather> package = m.GetBinaryPackage();
  XmlMessage r;
  MemoryAtomList shortAppendix;
  package->mBinary.pop_front(shortAppendix, 3);
  LogCapture log;
  r.Initialize(package->mXml, shortAppendix, SmartPtr<sl::TypeRepository>());
  MemoryAtomList got;
  got.write("before");
  r.ReadBinary(got);
  EXPECT_EQ(bytesOf(got), "before");
  EXPECT_FALSE(r.good());
  EXPECT_EQ(log.linesWith("binary appendix holds only 3").size(), 1u);
  EXPECT_EQ(shortAppendix.size(), 3u);  // the source is shared, not consumed
}

TEST(XmlMessage, ClearStartsAnEmptyMessageForWriting)
{
  XmlMessage m;
  sl::AddressLabel label("p", "m");
  m.setDestinationLabel(&label);
  m.WriteSignedInt(5);
  MemoryAtomList bytes;
  bytes.write("x");
  m.WriteBinary(bytes);
  m.Clear();
  EXPECT_EQ(m.getDestinationLabel(), nullptr);
  std::ostringstream os;
  m.operator<<(os);
  EXPECT_EQ(os.str(), "<Msg/>\n");
  m.WriteBinary(bytes);
  std::ostringstream withAppendix;
  m.operator<<(withAppendix);
  EXPECT_EQ(withAppendix.str(), "<Msg>\n\t<Val type=\"sl:byteArray\" val=\"1\"/>\n</Msg>\nbinary appendix size: 1");
}

// Each zone runs in a child of its own: the offset is cached once per process.
struct ZoneCase {
  const char* tz;
  tm written;  // local calendar time
  const char* text;
};

void checkCalendarTimeInZone(const ZoneCase& c)
{
  setenv("TZ", c.tz, 1);
  tzset();
  hx::time::resetTimeZoneOffset();
  XmlMessage m;
  m.WriteDateTime(c.written);
  const std::string body = printedBody(m);
  const std::string expected = std::string("<Msg>\n\t<Val type=\"xs:dateTime\" val=\"") + c.text + "\"/>\n</Msg>\n";
  if (body != expected) {
    std::fprintf(stderr, "wrote %s", body.c_str());
    std::exit(1);
  }
  XmlMessage r;
  r.reset(body);
  tm back;
  r.ReadDateTime(back);
  tm want = c.written;
  want.tm_isdst = -1;
  const std::time_t stamp = std::mktime(&want);
  if (std::mktime(&back) != stamp) {
    std::fprintf(stderr, "read back another time");
    std::exit(2);
  }
  // A text in another zone's offset names the same instant.
  XmlMessage utc;
  utc.reset("<Msg><Val type='xs:dateTime' val='2013-05-07T07:03:05Z'/></Msg>");
  tm fromUtc;
  utc.ReadDateTime(fromUtc);
  tm local = fromUtc;
  if (std::mktime(&local) != 1367910185) {
    std::fprintf(stderr, "2013-05-07T07:03:05Z read as %lld", static_cast<long long>(std::mktime(&local)));
    std::exit(4);
  }
  std::exit(0);
}

TEST(XmlMessage, CalendarTimesInFixedZones)
{
  tm may{};
  may.tm_year = 113;
  may.tm_mon = 4;
  may.tm_mday = 7;
  may.tm_hour = 9;
  may.tm_min = 3;
  may.tm_sec = 5;
  const ZoneCase cases[] = {
      {"CET-2", may, "2013-05-07T09:03:05+02:00"},
      {"UTC0", may, "2013-05-07T09:03:05Z"},
      {"NST+3:30", may, "2013-05-07T09:03:05-03:30"},
      {"<+0545>-5:45", may, "2013-05-07T09:03:05+05:45"},
  };
  for (const ZoneCase& c : cases)
    EXPECT_EXIT(checkCalendarTimeInZone(c), ::testing::ExitedWithCode(0), "") << c.tz;
}

}  // namespace
