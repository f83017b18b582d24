// Filling a posting's place markers with its tokens, in one pass.
#include "domainmodel/log/TextTokens.h"

#include <QString>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using application::dm::mergeTextWithTokens;

TEST(TextTokens, TheKthLowestMarkerTakesTheKthToken)
{
  struct Case {
    const char* text;
    std::vector<std::string> tokens;
    const char* merged;
  };
  const Case cases[] = {
      {"%1 sends %2", {"alpha", "report.txt", "-1"}, "alpha sends report.txt"},
      {"%2 before %1", {"a", "b"}, "b before a"},
      {"%1 and %1", {"x"}, "x and x"},
      {"%0 or %1", {"x"}, "x or %1"},
      {"%1 or %2", {"x"}, "x or %2"},
      {"step %1", {"-1"}, "step -1"},
      {"50% more", {"-1"}, "50% more"},
      {"100%", {"x"}, "100%"},
      {"%L1 is %1", {"x"}, "x is x"},
      {"%10 after %9", {"a", "b"}, "b after a"},
      {"%123", {"a"}, "a3"},
      {"no markers", {"a", "b"}, "no markers"},
      {"%1", {}, "%1"},
      {"%%1", {"x"}, "%x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(mergeTextWithTokens(std::string(c.text), c.tokens), c.merged);
  }
}

TEST(TextTokens, AMarkerInsideATokenIsNeverFilledAgain)
{
  EXPECT_EQ(mergeTextWithTokens(std::string("%1 %2"), {"%2", "y"}), "%2 y");
  EXPECT_EQ(mergeTextWithTokens(std::string("%1 hat die Fernwartung begonnen."), {"x%1y", "4"}),
            "x%1y hat die Fernwartung begonnen.");
  EXPECT_EQ(mergeTextWithTokens(std::string("%1 sends %2"), {"a%2b", "c"}), "a%2b sends c");
}

TEST(TextTokens, BytesBeyondAsciiPassUnchanged)
{
  const QString text = QString::fromUtf8("%1 grüßt für 5 €");
  EXPECT_EQ(mergeTextWithTokens(text, {"Jürgen €", "-1"}), "Jürgen € grüßt für 5 €");
  EXPECT_EQ(mergeTextWithTokens(std::string("\xff%1\x80"), {"\xfe"}), "\xff\xfe\x80");
}

}  // namespace
