#include "domainmodel/Identity.h"
#include "domainmodel/ServerKeys.h"
#include "presentation/JsonMessage.h"
#include "presentation/SerialScatterGather.h"
#include "presentation/XmlMessage.h"
#include "support/RecordingMessage.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <deque>
#include <string>
#include <vector>

namespace {

using application::dm::Identity;
using application::dm::ServerKeys;
using Parts = std::deque<std::string>;

struct IdentityCase {
  std::string text;
  std::string type;
  std::string name;
  bool validFormat;
  bool typeAndName;
};

TEST(Identity, PartsAndFormatOfEachForm)
{
  const std::vector<IdentityCase> cases = {
      {"Inquiry~42", "Inquiry", "42", true, true},
      {"Inquiry~a~b", "Inquiry", "a~b", false, true},
      {"abc", "", "abc", true, false},
      {"", "", "", true, false},
      {"Inquiry~", "Inquiry", "", true, false},
      {"~x", "", "x", true, false},
  };
  for (const IdentityCase& c : cases) {
    const Identity id(c.text);
    EXPECT_EQ(id.type(), c.type) << c.text;
    EXPECT_EQ(id.name(), c.name) << c.text;
    EXPECT_EQ(id.hasValidFormat(), c.validFormat) << c.text;
    EXPECT_EQ(id.hasTypeAndName(), c.typeAndName) << c.text;
  }
}

TEST(Identity, MadeFromTypeAndText)
{
  struct Case {
    std::string type, text, identity;
  };
  const std::vector<Case> cases = {
      {"Chat", "42", "Chat~42"},
      {"Chat", "Session~9", "Session~9"},
      {"Chat", "", ""},
      {"Chat", "~42", "Chat~~42"},
  };
  for (const Case& c : cases) EXPECT_EQ(Identity(c.type, c.text), c.identity) << c.type << " / " << c.text;
  EXPECT_EQ(Identity::createIdentifier("", "x"), "~x");
  EXPECT_EQ(Identity::createIdentifier("T", ""), "");
}

struct InquiriesTypeName {
  static constexpr const char* cTypeName = "Inquiries";
};

TEST(Identity, CreateUsesTheRegisteredTypeName) { EXPECT_EQ(Identity::create<InquiriesTypeName>("c1"), "Inquiries~c1"); }

TEST(Identity, SerialisedIdentityReadsBackEqualInEveryMessage)
{
  for (const std::string& text : {std::string("Inquiry~a~b"), std::string()}) {
    sl::testing::RecordingMessage recorded;
    Identity(text).serialize(recorded);
    EXPECT_EQ(recorded.operations(),
              (std::vector<std::string>{"StartWriteComplexType(Identity)", "WriteString(" + text + ")",
                                        "StopWriteComplexType"}));
    recorded.rewind();
    Identity back("junk");
    back.deserialize(recorded);
    EXPECT_EQ(back, text);

    sl::JsonMessage json;
    Identity(text).serialize(json);
    sl::JsonMessage jsonReader;
    jsonReader.reset(json.asCompactString());
    Identity fromJson("junk");
    fromJson.deserialize(jsonReader);
    EXPECT_EQ(fromJson, text);

    sl::XmlMessage xml;
    Identity(text).serialize(xml);
    sl::XmlMessage xmlReader;
    xmlReader.Initialize(*xml.GetBinaryPackage(), SmartPtr<sl::TypeRepository>());
    Identity fromXml("junk");
    fromXml.deserialize(xmlReader);
    EXPECT_EQ(fromXml, text);
  }
}

TEST(ServerKeys, KeysEscapeTheirPartsAndSplitBack)
{
  EXPECT_EQ(ServerKeys::createKey("a~b"), "a{TILDE}b");
  EXPECT_EQ(ServerKeys::createKey("a~b", "c"), "a{TILDE}b~c");
  EXPECT_EQ(ServerKeys::createKey("a", "b~", "~c"), "a~b{TILDE}~{TILDE}c");
  EXPECT_EQ(application::dm::escape("~~"), "{TILDE}{TILDE}");
  EXPECT_EQ(ServerKeys::unescape("{TILDE}{{TILDE}}"), "~{~}");
  EXPECT_EQ(ServerKeys::cKeySplitChar, '~');

  struct Case {
    std::string key;
    Parts parts;
  };
  const std::vector<Case> cases = {
      {"a{TILDE}b~c", {"a~b", "c"}},
      {" a ~~ b ", {"a", "b"}},
      {"", {}},
      {" \t~ \r\n~~", {}},
      // A part holding the escape itself is not protected.
      {ServerKeys::createKey("x{TILDE}y", "z"), {"x~y", "z"}},
      {ServerKeys::createKey("  padded\t", "   "), {"padded"}},
  };
  for (const Case& c : cases) EXPECT_EQ(ServerKeys::splitKey(c.key), c.parts) << "'" << c.key << "'";
}

TEST(ServerKeys, EveryTildeOfEveryPartIsEscapedAndNothingElse)
{
  struct Case {
    std::vector<std::string> parts;
    std::string key;
  };
  const std::vector<Case> cases = {
      {{""}, ""},
      {{"", ""}, "~"},
      {{"", "", ""}, "~~"},
      {{"~"}, "{TILDE}"},
      {{"~a~~b~"}, "{TILDE}a{TILDE}{TILDE}b{TILDE}"},
      {{"{TILDE}", "{TILDE"}, "{TILDE}~{TILDE"},
      {{"AssignedComputers~fuzz", "x"}, "AssignedComputers{TILDE}fuzz~x"},
      {{"a", "~", "b~"}, "a~{TILDE}~b{TILDE}"},
      {{std::string("n\0~l", 4), "\xFF~"}, std::string("n\0{TILDE}l", 10) + "~\xFF{TILDE}"},
  };
  for (const Case& c : cases) {
    std::string made;
    if (c.parts.size() == 1) made = ServerKeys::createKey(c.parts[0]);
    if (c.parts.size() == 2) made = ServerKeys::createKey(c.parts[0], c.parts[1]);
    if (c.parts.size() == 3) made = ServerKeys::createKey(c.parts[0], c.parts[1], c.parts[2]);
    EXPECT_EQ(made, c.key);
    if (c.parts.size() == 1) EXPECT_EQ(ServerKeys::escape(c.parts[0]), c.key);
  }
  const std::pair<std::string, std::string> unescaped[] = {
      {"", ""}, {"plain", "plain"}, {"{TILDE", "{TILDE"}, {"TILDE}", "TILDE}"}, {"{TILDE}{TILDE}", "~~"},
      {"{TI{TILDE}LDE}", "{TI~LDE}"}, {"{{TILDE}}", "{~}"}, {"~", "~"},
  };
  for (const auto& [text, expected] : unescaped) EXPECT_EQ(ServerKeys::unescape(text), expected) << text;
}

TEST(ServerKeys, PartFromKeyPicksOnePartAndGivesEmptyPastTheEnd)
{
  struct Case {
    std::string key;
    std::uint32_t index;
    std::string part;
  };
  const std::vector<Case> cases = {
      {" a ~~ b ", 1, "b"},
      {" a ~~ b ", 0, "a"},
      {"a{TILDE}b~c", 0, "a~b"},
      {" a ~~ b ", 2, ""},
      {"  ~ ~\t", 0, ""},
      {"", 0, ""},
      {"a~b", 0xFFFFFFFFu, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ServerKeys::partFromKey(c.key, c.index), c.part) << "'" << c.key << "' " << c.index;
}

// The pieces of one pass are those of splitKey, as many as asked for; the
// strings past the count found keep what they held.
TEST(ServerKeys, PartsFromKeyGivesTheFirstPiecesOfSplitKey)
{
  const std::vector<std::string> keys = {
      "", "a", " a ~~ b ", "a{TILDE}b~c~d", "  ~ ~\t", "~x~", "2014-03-07T09:05:07:042Z~Anna{TILDE}B", "a~ {TILDE} ~c",
  };
  for (const std::string& key : keys) {
    const std::deque<std::string> split = ServerKeys::splitKey(key);
    for (std::size_t count = 0; count <= 3; ++count) {
      std::string parts[3] = {"kept0", "kept1", "kept2"};
      const std::size_t found = ServerKeys::partsFromKey(key, parts, count);
      EXPECT_EQ(found, std::min(count, split.size())) << "'" << key << "' " << count;
      for (std::size_t i = 0; i < 3; ++i) {
        if (i < found)
          EXPECT_EQ(parts[i], split[i]) << "'" << key << "' " << count << " " << i;
        else
          EXPECT_EQ(parts[i], "kept" + std::to_string(i)) << "'" << key << "' " << count << " " << i;
      }
    }
  }
}

}  // namespace
