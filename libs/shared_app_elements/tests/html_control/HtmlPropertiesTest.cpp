// Reading a page's window from its meta tags: the tags that match and those
// that do not, numbers, decoration, placement around the centre point, and
// the centre of the screen under the pointer.
#include "html_control/HtmlProperties.h"

#include "html_control/WindowVocabulary.h"
#include "log/FullLog.h"
#include "support/LogCapture.h"

#include <QPoint>
#include <QRect>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace {

using application::presentation::UI::HtmlProperties;
using namespace app_elements::window;

std::string meta(const std::string& name, const std::string& content)
{
  return "<meta name=\"" + name + "\" content=\"" + content + "\">\n";
}

// The fields after reading `page` around `center`, with the reported result.
struct Read {
  std::optional<hx::ErrorID> result;
  int reports = 0;
  HtmlProperties properties;
};

void read(Read& into, const std::string& page, hx::Point center = hx::Point(500, 400))
{
  into.properties.completeProperties(page, center, [&into](hx::ErrorID error) {
    ++into.reports;
    into.result = error;
  });
}

// Every field a page sets, at the values of a page without tags.
struct Fields {
  hx::Rect rect{500, 400, 500, 400};
  std::uint32_t chrome = 0;
  bool hasSystemChrome = false;
  std::string title;
  std::string type = "NORMAL";
  std::uint32_t colorkey = 0;
  std::uint32_t lifetimeMs = 0;
  std::string position = "CENTER";
};

TEST(HtmlProperties, MetaTagsAsTheyAreWritten)
{
  const hx::Rect centred300x150(350, 325, 650, 475);
  struct Row {
    const char* what;
    std::string page;
    Fields expected;
  };
  std::vector<Row> rows;
  const auto row = [&rows](const char* what, std::string page, auto change) {
    Fields expected;
    change(expected);
    rows.push_back(Row{what, std::move(page), expected});
  };
  row("no tags at all", "<html><body>nichts</body></html>", [](Fields&) {});
  row("size without position, centred", meta("width", "300") + meta("height", "0x96"),
      [&](Fields& f) { f.rect = centred300x150; });
  row("two blanks before name; inner blanks stay, outer go",
      "<meta  name=\"title\" content=\"  Hello  World \">", [](Fields& f) { f.title = "Hello  World"; });
  row("single quotes", "<meta name='width' content='300'><meta name='title' content='x'>", [](Fields&) {});
  row("content before name", "<meta content=\"300\" name=\"width\">", [](Fields&) {});
  row("a tab between meta and name", "<meta\tname=\"width\" content=\"300\">", [](Fields&) {});
  row("a blank and an escaped quote inside a quoted passage",
      meta("title", "a \\\"b c\\\" d") + meta("type", "UTILITY"), [](Fields& f) {
        f.title = "a \\\"b c\\\" d";
        f.type = "UTILITY";
      });
  row("a content without its closing quote runs to the end", "<meta name=\"title\" content=\"offen  ",
      [](Fields& f) { f.title = "offen"; });
  row("decoration names between blanks, commas and bars", meta("chrome", "CLOSABLE, TOP_MOST|RESIZABLE foo"),
      [](Fields& f) { f.chrome = CLOSABLE | TOP_MOST | RESIZABLE; });
  row("decoration names are case-sensitive", meta("chrome", "closable|NOT_CLICKABLE\t"),
      [](Fields& f) { f.chrome = NOT_CLICKABLE; });
  row("a decoration piece is a name only as a whole", meta("chrome", "CLOSABLE\fTOP_MOST,RESIZABLEX"), [](Fields&) {});
  row("system frame 'ja'", meta("hasSystemChrome", "ja"), [](Fields& f) { f.hasSystemChrome = true; });
  row("system frame '1'", meta("hasSystemChrome", "1"), [](Fields& f) { f.hasSystemChrome = true; });
  row("system frame 'yes'", meta("hasSystemChrome", "yes"), [](Fields& f) { f.hasSystemChrome = true; });
  row("system frame 'Yes'", meta("hasSystemChrome", "Yes"), [](Fields&) {});
  row("system frame 'true'", meta("hasSystemChrome", "true"), [](Fields&) {});
  row("lifetime beyond 64 bits", meta("lifetimeMs", "18446744073709551616"), [](Fields& f) { f.lifetimeMs = 6000; });
  row("lifetime 'abc'", meta("lifetimeMs", "abc"), [](Fields&) {});
  row("lifetime '-1'", meta("lifetimeMs", "-1"), [](Fields& f) { f.lifetimeMs = 4294967295u; });
  row("lifetime '010' is octal", meta("lifetimeMs", "010"), [](Fields& f) { f.lifetimeMs = 8; });
  row("colour key beyond 64 bits", meta("colorkey", "99999999999999999999"),
      [](Fields& f) { f.colorkey = 0xff00ff; });
  row("colour key in hexadecimal", meta("colorkey", "0x00FF00"), [](Fields& f) { f.colorkey = 0x00ff00; });
  row("a width beyond the coordinates gives an empty rectangle", meta("width", "4294967295") + meta("height", "10"),
      [](Fields&) {});
  row("a width beyond 64 bits takes 200", meta("width", "18446744073709551617") + meta("height", "100"),
      [](Fields& f) { f.rect = hx::Rect(400, 350, 600, 450); });
  row("a placement of its own leaves the rectangle at the corner",
      meta("width", "300") + meta("height", "150") + meta("position", "TOP_LEFT"), [](Fields& f) {
        f.rect = hx::Rect(0, 0, 300, 150);
        f.position = "TOP_LEFT";
      });
  row("odd sizes are centred with the halves rounded down", meta("width", "301") + meta("height", "151"),
      [](Fields& f) { f.rect = hx::Rect(350, 325, 651, 476); });

  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    Read got;
    read(got, r.page);
    EXPECT_EQ(got.reports, 1);
    EXPECT_EQ(got.result, hx::NoError);
    const HtmlProperties& p = got.properties;
    EXPECT_EQ(p.rect, r.expected.rect) << p.rect;
    EXPECT_EQ(p.chrome, r.expected.chrome);
    EXPECT_EQ(p.hasSystemChrome, r.expected.hasSystemChrome);
    EXPECT_EQ(p.title, r.expected.title);
    EXPECT_EQ(p.type, r.expected.type);
    EXPECT_EQ(p.colorkey, r.expected.colorkey);
    EXPECT_EQ(p.lifetimeMs, r.expected.lifetimeMs);
    EXPECT_EQ(p.position, r.expected.position);
  }
}

TEST(HtmlProperties, AnEmptyPageIsReportedAndChangesNothing)
{
  Read got;
  read(got, meta("width", "300") + meta("height", "150") + meta("title", "erste") + meta("lifetimeMs", "9"));
  ASSERT_EQ(got.result, hx::NoError);
  read(got, "");
  EXPECT_EQ(got.reports, 2);
  EXPECT_EQ(got.result, hx::hx_CouldNotReadFile);
  EXPECT_EQ(got.properties.rect, hx::Rect(350, 325, 650, 475));
  EXPECT_EQ(got.properties.title, "erste");
  EXPECT_EQ(got.properties.lifetimeMs, 9u);
}

TEST(HtmlProperties, ThePlacedRectangleIsLogged)
{
  norvale::testing::LogCapture log;
  Read got;
  read(got, meta("width", "300") + meta("height", "150"));
  const auto lines = log.linesWith("widget pos: ");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].level, hx::LogProfile);
  const std::string text = lines[0].text;
  EXPECT_EQ(text.substr(text.find("widget pos: ")), "widget pos: " + hx::Rect(350, 325, 650, 475).toString() + "\n");
}

TEST(HtmlProperties, CompactionDropsBlanksOutsideQuotedPassagesOnly)
{
  const struct {
    const char* text;
    const char* compacted;
  } rows[] = {
      {"a b  c", "abc"},
      {"x \"c  d\" e", "x\"c  d\"e"},
      {"x \\\" y \"p q\"", "x\\\"y\"p q\""},  // the escaped quote opens nothing
      {"\"p q\\\" r\" s", "\"p q\\\" r\"s"},  // nor does it close the passage
      {"t\ta\nb", "t\ta\nb"},
      {"\"open  to the end", "\"open  to the end"},
  };
  for (const auto& row : rows) {
    const std::vector<char> got = HtmlProperties::compact(row.text);
    EXPECT_EQ(std::string(got.begin(), got.end()), row.compacted) << row.text;
  }
}

TEST(HtmlProperties, NumbersKeepTheirLow32Bits)
{
  const struct {
    const char* text;
    std::uint32_t value;
  } rows[] = {
      {"300", 300},
      {"  12abc", 12},
      {"+7", 7},
      {"0x96", 150},
      {"0X1f", 31},
      {"0x", 0},
      {"010", 8},
      {"09", 0},
      {"-1", 4294967295u},
      {"-0x10", 4294967280u},
      {"4294967296", 0},
      {"18446744073709551615", 4294967295u},
      {"18446744073709551616", 77},
      {"-18446744073709551616", 77},
      {"abc", 0},
      {"", 0},
      {"- 5", 0},
  };
  for (const auto& row : rows) EXPECT_EQ(HtmlProperties::asUInt(row.text, 77), row.value) << row.text;
}

// The centre of the placed rectangle after reading a page around `center`.
hx::Point placedCentre(HtmlProperties& properties, const std::string& page, hx::Point center)
{
  properties.completeProperties(page, center, [](hx::ErrorID) {});
  const hx::Rect& r = properties.rect;
  return hx::Point(r.left + (r.right - r.left) / 2, r.top + (r.bottom - r.top) / 2);
}

TEST(HtmlProperties, RandomAroundCenterStaysWithinAThirdAndReachesBothEnds)
{
  const std::string page = meta("width", "300") + meta("height", "150") + meta("position", "RANDOM_AROUND_CENTER");
  // 8000 draws miss one of 640 values with a chance of about e^-12.5.
  const struct {
    hx::Point center;
    int minX, maxX, minY, maxY;
    int draws;
  } rows[] = {
      {hx::Point(960, 540), 640, 1279, 360, 719, 8000},
      // A screen left of and above the main one: the same third of |c|.
      {hx::Point(-960, -540), -1279, -640, -719, -360, 8000},
      {hx::Point(2, -1), 2, 2, -1, -1, 50},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::to_string(row.center.x) + "," + std::to_string(row.center.y));
    HtmlProperties properties;
    int minX = INT32_MAX, maxX = INT32_MIN, minY = INT32_MAX, maxY = INT32_MIN;
    bool sizeKept = true;
    for (int draw = 0; draw < row.draws; ++draw) {
      const hx::Point c = placedCentre(properties, page, row.center);
      sizeKept = sizeKept && properties.rect.right - properties.rect.left == 300 &&
                 properties.rect.bottom - properties.rect.top == 150;
      minX = std::min(minX, c.x);
      maxX = std::max(maxX, c.x);
      minY = std::min(minY, c.y);
      maxY = std::max(maxY, c.y);
    }
    EXPECT_TRUE(sizeKept);
    EXPECT_EQ(minX, row.minX);
    EXPECT_EQ(maxX, row.maxX);
    EXPECT_EQ(minY, row.minY);
    EXPECT_EQ(maxY, row.maxY);
  }
}

TEST(HtmlProperties, CentreOfTheScreenUnderThePointer)
{
  const std::vector<QRect> one = {QRect(0, 0, 1920, 1080)};
  const std::vector<QRect> right = {QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)};
  const std::vector<QRect> left = {QRect(0, 0, 1920, 1080), QRect(-1280, -100, 1280, 1024)};
  const std::vector<QRect> none;
  const struct {
    const std::vector<QRect>* screens;
    QPoint pointer;
    hx::Point centre;
  } rows[] = {
      {&one, QPoint(10, 10), hx::Point(959, 539)},
      {&one, QPoint(1919, 1079), hx::Point(959, 539)},
      {&one, QPoint(5000, 5000), hx::Point(959, 539)},   // on no screen: the primary
      {&right, QPoint(1919, 0), hx::Point(959, 539)},    // the primary's last column
      {&right, QPoint(1920, 0), hx::Point(2559, 511)},
      {&right, QPoint(3000, 1050), hx::Point(959, 539)},  // below the second's last row
      {&left, QPoint(-1, 0), hx::Point(-640, 411)},       // (-1280 + -1) / 2 rounds toward 0
      {&none, QPoint(3, 3), hx::Point(0, 0)},
  };
  for (const auto& row : rows) {
    const hx::Point got = HtmlProperties::centerOfScreenUnder(row.pointer, *row.screens);
    EXPECT_EQ(got.x, row.centre.x) << row.pointer.x() << "," << row.pointer.y();
    EXPECT_EQ(got.y, row.centre.y) << row.pointer.x() << "," << row.pointer.y();
  }
}

}  // namespace
