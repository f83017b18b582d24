// The format lists and the raw buffer of one format.
#include "clipboard/ClipboardFormats.h"

#include "support/AtomBytes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>

namespace {

using namespace service;

using service::testing::bytes;

TEST(ClipboardFormatLists, FindTakesTheFirstExactNameInEveryShape)
{
  FormatList none;
  EXPECT_TRUE(findFormat(none, "air:text") == none.end());

  FormatList names{"air:html", "air:text", "air:text"};
  EXPECT_EQ(std::distance(names.begin(), findFormat(names, "air:text")), 1);
  DataList data{{"air:text", bytes("a")}, {"air:text", bytes("b")}};
  EXPECT_EQ(findFormat(data, "air:text")->second.size(), 1u);
  std::string first;
  findFormat(data, "air:text")->second.peek(first);
  EXPECT_EQ(first, "a");
  const SizeList sizes{{"air:rtf", 3}, {"air:rtf", 4}};
  EXPECT_EQ(findFormat(sizes, "air:rtf")->second, 3u);
}

TEST(ClipboardFormatLists, NamesDifferingInCaseOrByABlankDoNotMatch)
{
  const FormatList names{"AIR:TEXT", "air:text ", "Air:text"};
  for (const char* probe : {"air:text", "air:Text"}) EXPECT_FALSE(containsFormat(names, probe)) << probe;
  EXPECT_TRUE(containsFormat(names, "air:text "));
  const DataList data{{"air:Text", bytes("x")}};
  EXPECT_FALSE(containsFormat(data, "air:text"));
  const SizeList sizes{{"air:text", 0}};
  EXPECT_TRUE(containsFormat(sizes, "air:text"));
}

TEST(ClipboardFormatLists, EraseRemovesOneEntryPerCall)
{
  DataList data{{"air:html", bytes("1")}, {"air:text", bytes("t")}, {"air:html", bytes("2")}};
  EXPECT_TRUE(eraseFormat(data, "air:html"));
  ASSERT_EQ(data.size(), 2u);
  std::string left;
  findFormat(data, "air:html")->second.peek(left);
  EXPECT_EQ(left, "2");
  EXPECT_TRUE(eraseFormat(data, "air:html"));
  EXPECT_FALSE(eraseFormat(data, "air:html"));
  EXPECT_EQ(data.size(), 1u);

  SizeList sizes{{"air:url", 1}};
  EXPECT_TRUE(eraseFormat(sizes, "air:url"));
  EXPECT_FALSE(eraseFormat(sizes, "air:url"));
}

TEST(ClipboardFormatLists, DescriptionAndSizeListsFollowTheDataInOrder)
{
  const DataList data{{"air:text", bytes("abc")}, {"air:rtf", hx::mem::MemoryAtomList()}, {"x-own", bytes("12")}};
  FormatList names{"stale"};
  getDescrList(names, data);
  EXPECT_EQ(names, (FormatList{"air:text", "air:rtf", "x-own"}));
  SizeList sizes{{"stale", 9}};
  getSizeList(sizes, data);
  EXPECT_EQ(sizes, (SizeList{{"air:text", 3}, {"air:rtf", 0}, {"x-own", 2}}));
}

TEST(ClipboardRawData, EachWayOfFillingGivesItsBytes)
{
  struct Case {
    const char* what;
    std::function<void(ClipboardRawData&)> fill;
    std::vector<char> expected;
  };
  const std::vector<Case> cases = {
      {"n zero bytes", [](ClipboardRawData& d) { d = ClipboardRawData(3u); }, {0, 0, 0}},
      {"a list adds a zero", [](ClipboardRawData& d) { d = ClipboardRawData(bytes("hi")); }, {'h', 'i', 0}},
      {"an empty list is empty", [](ClipboardRawData& d) { d = ClipboardRawData(hx::mem::MemoryAtomList()); }, {}},
      {"a text adds a zero", [](ClipboardRawData& d) { d.set(std::string("abc")); }, {'a', 'b', 'c', 0}},
      {"bytes are exact", [](ClipboardRawData& d) { d.set("ab\0c", 4); }, {'a', 'b', 0, 'c'}},
      {"an empty text keeps ten bytes",
       [](ClipboardRawData& d) {
         d = ClipboardRawData(10u);
         d.set(std::string());
       },
       std::vector<char>(10, 0)},
      {"an empty list empties",
       [](ClipboardRawData& d) {
         d.set(std::string("abc"));
         d.set(hx::mem::MemoryAtomList());
       },
       {}},
  };
  for (const Case& c : cases) {
    ClipboardRawData data(5u);
    c.fill(data);
    EXPECT_EQ(data.mData, c.expected) << c.what;
    EXPECT_EQ(data.size(), c.expected.size()) << c.what;
  }
}

TEST(ClipboardRawData, AnEmptyBufferPointsAtAZeroByte)
{
  const ClipboardRawData empty(hx::mem::MemoryAtomList{});
  ASSERT_NE(empty.ptr(), nullptr);
  EXPECT_EQ(*empty.ptr(), '\0');
  const char* asText = empty;
  EXPECT_EQ(asText, empty.ptr());
  ClipboardRawData text;
  text.set(std::string("abc"));
  EXPECT_STREQ(text.ptr(), "abc");
  EXPECT_EQ(std::memcmp(static_cast<const char*>(text), "abc", 4), 0);
}

}  // namespace
