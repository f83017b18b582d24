// CLIPBOARD and the viewers' cut text, both ways.
#include "support/VncTesting.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace nvnc::test {
namespace {

bool received(Viewer& viewer, const std::string& text)
{
  const auto texts = viewer.cutTexts();
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

TEST(Clipboard, ANewClipboardReachesTheViewersInLatin1)
{
  ASSERT_TRUE(Xvfb::get().ready());
  HelperProcess helper;
  ASSERT_TRUE(helper.startListening({"-interactive"}));
  Viewer first, second;
  ASSERT_TRUE(first.connect(helper.port(), HelperProcess::kPassword));
  ASSERT_TRUE(second.connect(helper.port(), HelperProcess::kPassword));
  struct Case {
    std::vector<std::string> xclip;
    std::string text;
    std::string latin1;
  };
  const Case cases[] = {
      {{"xclip", "-i", "-selection", "clipboard"}, "Gr\xC3\xBC\xC3\x9F" "e \xC4\x85 \xE2\x82\xAC!", "Gr\xFC\xDF" "e ? ?!"},
      // An owner that offers Latin-1 only.
      {{"xclip", "-i", "-selection", "clipboard", "-t", "STRING"}, "caf\xE9 noir", "caf\xE9 noir"},
      {{"xclip", "-i", "-selection", "clipboard"}, "line one\nline two", "line one\nline two"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.latin1);
    ASSERT_EQ(run(c.xclip, nullptr, c.text), 0);
    EXPECT_TRUE(eventually([&] { return received(first, c.latin1) && received(second, c.latin1); }));
  }
  // The primary selection is not the clipboard.
  const std::size_t before = first.cutTexts().size();
  ASSERT_EQ(run({"xclip", "-i", "-selection", "primary"}, nullptr, "primary text"), 0);
  // A clipboard change after it shows whether the primary one went out.
  ASSERT_EQ(run({"xclip", "-i", "-selection", "clipboard"}, nullptr, "marker"), 0);
  EXPECT_TRUE(eventually([&] { return received(first, "marker"); }));
  EXPECT_EQ(first.cutTexts().size(), before + 1);
}

TEST(Clipboard, TextFromAViewerIsTheClipboard)
{
  ASSERT_TRUE(Xvfb::get().ready());
  HelperProcess helper;
  ASSERT_TRUE(helper.startListening({"-interactive"}));
  Viewer viewer;
  ASSERT_TRUE(viewer.connect(helper.port(), HelperProcess::kPassword));
  viewer.cutText("Stra\xDF" "e caf\xE9");
  std::string utf8;
  EXPECT_TRUE(eventually([&] { return run({"xclip", "-o", "-selection", "clipboard"}, &utf8) == 0 && !utf8.empty(); }));
  EXPECT_EQ(utf8, "Stra\xC3\x9F" "e caf\xC3\xA9");
  std::string latin1;
  EXPECT_EQ(run({"xclip", "-o", "-selection", "clipboard", "-t", "STRING"}, &latin1), 0);
  EXPECT_EQ(latin1, "Stra\xDF" "e caf\xE9");
  std::string targets;
  EXPECT_EQ(run({"xclip", "-o", "-selection", "clipboard", "-t", "TARGETS"}, &targets), 0);
  EXPECT_NE(targets.find("UTF8_STRING"), std::string::npos) << targets;

  // The helper's own ownership does not echo back to the viewer.
  viewer.cutText("second");
  EXPECT_TRUE(eventually([&] { return run({"xclip", "-o", "-selection", "clipboard"}, &utf8) == 0 && utf8 == "second"; }));
  EXPECT_TRUE(viewer.cutTexts().empty());
  // Another owner takes over, and its text comes back.
  ASSERT_EQ(run({"xclip", "-i", "-selection", "clipboard"}, nullptr, "taken over"), 0);
  EXPECT_TRUE(eventually([&] { return received(viewer, "taken over"); }));
}

}  // namespace
}  // namespace nvnc::test
