#include "StringUtils.h"

#include "PersonTexts.h"

#include <QString>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdint>
#include <sstream>
#include <vector>

namespace {

using Strings = std::deque<std::string>;

TEST(StringUtils, TrimWithOneCharacter)
{
  const struct {
    const char* text;
    char c;
    const char* expected;
  } cases[] = {
      {"xxaxx", 'x', "a"}, {"xxx", 'x', ""}, {"", 'x', ""}, {"axa", 'x', "axa"}, {"  a b ", ' ', "a b"},
  };
  for (const auto& c : cases) EXPECT_EQ(std::str_trim(c.text, c.c), c.expected) << c.text;
}

TEST(StringUtils, TrimWithASetRunsOnePassPerCharacter)
{
  const struct {
    const char* text;
    const char* set;
    const char* expected;
  } cases[] = {
      // The space pass removes only the leading space, the tab pass both tabs.
      {" \ta \t", " \t", "a "},
      {"  a \n", " \n", "a "},
      {"\n a \n", "\n ", "a"},
      {"xyx", "", "xyx"},
  };
  for (const auto& c : cases) EXPECT_EQ(std::str_trim(c.text, std::string(c.set)), c.expected) << c.text;
}

TEST(StringUtils, SplitDropsEmptyPiecesAfterTrimming)
{
  const struct {
    const char* text;
    const char* separators;
    const char* trim;
    Strings expected;
  } cases[] = {
      {"a;;b; c ;", ";", " ", {"a", "b", "c"}},
      {"a;;b; c ;", ";", "", {"a", "b", " c "}},
      {"", ";", " ", {}},
      {" ; ;", ";", " ", {}},
      {"a,b;c", ",;", "", {"a", "b", "c"}},
      {"-x-;y", ";", "-", {"x", "y"}},
      {"abc", "", "", {"abc"}},
  };
  for (const auto& c : cases) {
    Strings out{"left over"};
    std::str_split(out, c.text, c.separators, c.trim);
    EXPECT_EQ(out, c.expected) << c.text;
  }
}

TEST(StringUtils, FirstWordOrQuotedPart)
{
  const struct {
    const char* text;
    const char* expected;
  } cases[] = {
      {"  \"/Applications/my app/run\" -a", "/Applications/my app/run"},
      {"run -a -b", "run"},
      {"\"abc", "abc"},
      {"word", "word"},
      {"", ""},
      {"   ", ""},
      {"\" padded \" x", "padded"},
  };
  for (const auto& c : cases) EXPECT_EQ(std::find_first_string(c.text), c.expected) << c.text;
}

TEST(StringUtils, QuotationMarks)
{
  const struct {
    const char* text;
    const char* removed;
    const char* added;
  } cases[] = {
      {"'abc'", "abc", "\"abc\""},
      {"\"abc\"", "abc", "\"abc\""},
      {"\"'abc'\"", "abc", "\"abc\""},
      {"'\"abc\"'", "\"abc\"", "\"\"abc\"\""},  // double quotes first: inner ones stay
      {"abc", "abc", "\"abc\""},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(std::removeQuotationMarks(c.text), c.removed) << c.text;
    EXPECT_EQ(std::addQuotationMarks(c.text), c.added) << c.text;
  }
}

TEST(StringUtils, ReplaceCharactersFromAPosition)
{
  const struct {
    std::string text;
    const char* chars;
    char by;
    unsigned long start;
    std::string expected;
  } cases[] = {
      {"a-b_c", "-_", '.', 0, "a.b.c"},
      {"a-b-c", "-", '+', 2, "a-b+c"},
      {"a-b", "-", '+', 10, "a-b"},
      {std::string("a\0b", 3), "x", '+', 0, std::string("a\0b", 3)},  // the list's terminator is no member
  };
  for (const auto& c : cases) {
    std::string text = c.text;
    std::replace(text, c.chars, c.by, c.start);
    EXPECT_EQ(text, c.expected) << c.text;
  }
  std::string unchanged = "abc";
  std::replace(unchanged, nullptr, 'x', 0);
  EXPECT_EQ(unchanged, "abc");
}

TEST(StringUtils, ReplaceWithAMapRepeatsPassesUntilNothingChanges)
{
  using Map = std::map<std::string, std::string>;
  const struct {
    const char* text;
    Map substitutions;
    unsigned long start;
    const char* expected;
  } cases[] = {
      {"a~b~", {{"~", "{TILDE}"}}, 0, "a{TILDE}b{TILDE}"},
      {"a{TILDE}b{TILDE}", {{"{TILDE}", "~"}}, 0, "a~b~"},
      {"~~", {{"~", "x"}}, 1, "~x"},
      {"bc", {{"a", "x"}, {"bc", "a"}}, 0, "x"},  // a later key makes an earlier one: another pass
      {"a///b", {{"//", "/"}}, 0, "a/b"},
      {"aa", {{"", "z"}, {"a", "b"}}, 0, "bb"},
      {"abc", {{"x", "y"}}, 0, "abc"},
  };
  for (const auto& c : cases) EXPECT_EQ(std::replace(c.text, c.substitutions, c.start), c.expected) << c.text;
}

TEST(StringUtils, CountingFromAPositionAndUpToALimit)
{
  EXPECT_EQ(std::find_all_of("a,b,c,d", ',', 0), 3u);
  EXPECT_EQ(std::find_all_of("a,b,c,d", ',', 2), 2u);
  EXPECT_EQ(std::find_all_of("a,b", ',', 100), 0u);
  EXPECT_EQ(std::has_less_than("a,b,c,d", ',', 2, 0), 2u);
  EXPECT_EQ(std::has_less_than("a,b,c,d", ',', 5, 0), 3u);
  EXPECT_EQ(std::has_less_than("a,b,c,d", ',', 0, 0), 0u);
  EXPECT_EQ(std::has_less_than("a,b,c,d", ',', 5, 4), 1u);
}

std::string xml(const std::string& text)
{
  std::string out;
  return std::makeStringXMLConform(out, text);
}
std::string unxml(const std::string& text)
{
  std::string out;
  return std::makeStringFromXMLConformToNormal(out, text);
}
std::string html(const std::string& text)
{
  std::string out;
  return std::makeStringHTMLConform(out, text);
}
std::string unhtml(const std::string& text)
{
  std::string out;
  return std::makeStringFromHTMLConformToNormal(out, text);
}

TEST(StringUtils, XmlEscaping)
{
  const struct {
    const char* plain;
    const char* escaped;
  } cases[] = {
      {"a<b & c", "a&lt;b &amp; c"},
      {"'\"\n>", "&apos;&quot;&#xA;&gt;"},
      {"²³", "&sup2;&sup3;"},
      {"m² ³", "m&sup2; &sup3;"},
      {"&lt;", "&amp;lt;"},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(xml(c.plain), c.escaped) << c.plain;
    EXPECT_EQ(unxml(c.escaped), c.plain) << c.escaped;
  }
}

// Escaping works on characters: a character whose last byte is B2 or B3
// ("ó", "в", "ѳ", "′") stays whole; only "²" and "³" themselves become
// entities, and every text reads back as it was.
TEST(StringUtils, XmlEscapingKeepsEveryCharacterWhole)
{
  for (const norvale::testing::PersonText& c : norvale::testing::cPersonTexts) {
    SCOPED_TRACE(c.what);
    const std::string escaped = xml(c.text);
    EXPECT_EQ(unxml(escaped), c.text);
    // The escaped form is correct UTF-8 holding the same letters.
    const QString read = QString::fromUtf8(escaped.data(), static_cast<qsizetype>(escaped.size()));
    EXPECT_EQ(read.toUtf8().toStdString(), escaped);
    EXPECT_FALSE(read.contains(QChar::ReplacementCharacter));
  }
  const struct {
    const char* plain;
    const char* escaped;
  } cases[] = {
      {"Información", "Información"},
      {"Привет, в", "Привет, в"},
      {"ѳ ′ ″", "ѳ ′ ″"},
      {"Hallo, Información m² Привет", "Hallo, Información m&sup2; Привет"},
      {"ó²", "ó&sup2;"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(xml(c.plain), c.escaped) << c.plain;
    EXPECT_EQ(unxml(c.escaped), c.plain) << c.escaped;
  }
}

// Texts stored by earlier versions had the bytes B2 and B3 escaped inside
// other characters ("ó" as C3 "&sup3;"): they read as the characters meant.
TEST(StringUtils, XmlUnescapingReadsBytesEscapedInsideACharacterAsThatCharacter)
{
  const struct {
    const char* stored;
    const char* expected;
  } cases[] = {
      {"Informaci\xC3&sup3;n", "Información"},
      {"\xD0\x9F\xD1\x80\xD0\xB8\xD0&sup2;\xD0\xB5\xD1\x82", "Привет"},
      {"m\xC2&sup2; \xC2&sup3;", "m² ³"},
      {"\xE2\x80&sup2;", "′"},
      {"m&sup2;", "m²"},
  };
  for (const auto& c : cases) EXPECT_EQ(unxml(c.stored), c.expected) << c.stored;
}

TEST(StringUtils, XmlUnescapingDecodesOnlyItsEntitiesOnce)
{
  const struct {
    const char* text;
    const char* expected;
  } cases[] = {
      {"&amp;lt;", "&lt;"},
      {"&amp;amp;", "&amp;"},
      {"&#65;", "&#65;"},
      {"&#39;", "&#39;"},
      {"&amp", "&amp"},
      {"&&lt;;", "&<;"},
      {"<br/>", "<br/>"},
  };
  for (const auto& c : cases) EXPECT_EQ(unxml(c.text), c.expected) << c.text;
}

TEST(StringUtils, HtmlEscaping)
{
  EXPECT_EQ(html("a<b>\n'\"&"), "a&lt;b&gt;<br/>&#39;&quot;&amp;");
  const struct {
    const char* text;
    const char* expected;
  } cases[] = {
      {"&lt;br/&gt;", "<br/>"}, {"<br/>", "\n"},      {"<BR/>", "<BR/>"},   {"<br>", "<br>"},
      {"&amp;amp;", "&amp;"},   {"&apos;", "&apos;"}, {"&#39;&quot;", "'\""},
  };
  for (const auto& c : cases) EXPECT_EQ(unhtml(c.text), c.expected) << c.text;
}

TEST(StringUtils, EscapeThenUnescapeGivesTheTextBack)
{
  std::vector<std::string> texts = {
      "&amp;", "&lt;br/&gt;", "<br/>", "&&;;", "a&#xA;b", "&sup2;", "\n\n", "&apos;&#39;", "x&quot",
  };
  std::string everyByte;
  for (int b = 1; b < 256; ++b) everyByte += static_cast<char>(b);
  texts.push_back(everyByte);
  // Broken UTF-8 around the superscripts, and the bytes B2 and B3 alone.
  for (const char* broken : {"\xC3\xC2\xB2", "\xE2\x80\xC2\xB3x", "\xB2\xB3", "\xC2\xC2\xB2", "\xF0\xC2\xB3"})
    texts.push_back(broken);
  texts.push_back(std::string("nul\0inside", 10));
  for (const auto& t : texts) {
    EXPECT_EQ(unxml(xml(t)), t) << t;
    EXPECT_EQ(unhtml(html(t)), t) << t;
  }
}

TEST(StringUtils, PointerFormsReadUpToTheTerminator)
{
  std::string out;
  EXPECT_EQ(std::makeStringXMLConform(out, "a<b\0c", 1), "a&lt;b");
  EXPECT_EQ(std::makeStringHTMLConform(out, "x\ny", 0), "x<br/>y");
  EXPECT_EQ(std::makeStringXMLConform(out, nullptr, 5), "");
  // The output may be the input.
  std::string same = "<&>";
  std::makeStringXMLConform(same, same);
  EXPECT_EQ(same, "&lt;&amp;&gt;");
  std::makeStringFromXMLConformToNormal(same, same);
  EXPECT_EQ(same, "<&>");
}

std::string address(const unsigned char* p)
{
  char text[32];
  std::snprintf(text, sizeof text, "%08llx", static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(p)));
  return text;
}

TEST(StringUtils, DumpMemory)
{
  unsigned char abc[] = {'A', 'B', 'C'};
  std::ostringstream os;
  os.fill('*');
  std::dumpMemory(os, abc, 3, 2);
  EXPECT_EQ(os.str(), " 0x" + address(abc) + ": 41 42   AB\n     0x" + address(abc + 2) + ": 43 ??   ..\n");
  EXPECT_EQ(os.fill(), '*');
  os.str("");
  os << 255;
  EXPECT_EQ(os.str(), "255");

  unsigned char mixed[] = {' ', 0x00, '~', 0x7F};
  std::ostringstream line;
  std::dumpMemory(line, mixed, 4, 4);
  EXPECT_EQ(line.str(), " 0x" + address(mixed) + ": 20 00 7e 7f   ..~.\n");

  std::ostringstream empty;
  std::dumpMemory(empty, abc, 0, 16);
  EXPECT_EQ(empty.str(), "\n");
  std::ostringstream noWidth;
  std::dumpMemory(noWidth, abc, 3, 0);
  EXPECT_EQ(noWidth.str(), "\n");
}

}  // namespace
