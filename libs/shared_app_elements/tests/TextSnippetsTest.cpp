// Text checks, HTML snippets and text edits.
#include "UiTools/TextSnippets.h"

#include <QString>

#include <gtest/gtest.h>

namespace {

// Whether the bytes are well-formed UTF-8 (no cut character).
bool isValidUtf8(const std::string& text)
{
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k)
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    i += length;
  }
  return true;
}

std::string umlauts(std::size_t bytes)
{
  std::string text;
  while (text.size() < bytes) text += "\xC3\xBC";  // ü
  return text;
}

TEST(TextSnippets, EmailAddresses)
{
  const struct {
    const char* text;
    bool isAddress;
  } cases[] = {
      {"", false},
      {"anna@example.de", true},
      {" anna@example.de", false},   // the match covers the whole text
      {"anna@example.de ", false},
      {"an#na@example.de", true},    // "#" is allowed before the "@"
      {"anna@exa#mple.de", false},
      {"anna@example.info", true},
      {"anna@example.museu", false},  // five letters
      {"anna@example.d", false},
      {"Anna.Berg+x%y@Mail-Host.CoM", true},
      {"anna.example.de", false},
  };
  for (const auto& c : cases) EXPECT_EQ(tools::isEmailAddress(QString::fromUtf8(c.text)), c.isAddress) << c.text;
}

TEST(TextSnippets, HtmlTurnsLineFeedsIntoBreaksAndKeepsCarriageReturns)
{
  EXPECT_EQ(tools::html("a\nb\r\n\nc"), "a<br/>b\r<br/><br/>c");
}

TEST(TextSnippets, ColourDigitsAreTwoLowerCaseHexDigitsEach)
{
  EXPECT_EQ(tools::color(0x0a0b0cu, std::string("Grüße")), "<font color=#0a0b0c>Grüße</font>");
  EXPECT_EQ(tools::color(0xff0000u, QStringLiteral("x")), QStringLiteral("<font color=#ff0000>x</font>"));
  // Markers inside the text are not filled.
  EXPECT_EQ(tools::color(0xABCDEFu, QStringLiteral("%1 %2")), QStringLiteral("<font color=#abcdef>%1 %2</font>"));
}

TEST(TextSnippets, QtFillsMarkerZeroAsTheLowestMarker)
{
  // The colour and picture templates start at %0, outside the range %1-%99
  // Qt documents; the Qt we build on fills it first.
  EXPECT_EQ(QStringLiteral("#%0%1%2>%3").arg(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"),
                                              QStringLiteral("d")),
            QStringLiteral("#abc>d"));
  EXPECT_EQ(QStringLiteral("logo%0.png").arg(QStringLiteral("_7")), QStringLiteral("logo_7.png"));
}

TEST(TextSnippets, LinkFillsTargetColourAndTextInThatOrder)
{
  EXPECT_EQ(tools::link(QStringLiteral("open proxy auth"), QStringLiteral("Anmelden"), QStringLiteral("#ffaa00")),
            QStringLiteral("<a href=\"open proxy auth\" style=\"color:#ffaa00\">Anmelden</a>"));
}

TEST(TextSnippets, AlignLeftAndRightIsAFullWidthTable)
{
  const std::string expected =
      "<table width=\"100%\" border=0><tr><td align=\"left\">links</td><td align=\"right\" >rechts</td></tr></table>";
  EXPECT_EQ(tools::alignLeftAndRight(std::string("links"), std::string("rechts")), expected);
  EXPECT_EQ(tools::alignLeftAndRight(QStringLiteral("links"), QStringLiteral("rechts")), QString::fromStdString(expected));
  EXPECT_EQ(tools::italic("kursiv"), "<i>kursiv</i>");
  EXPECT_EQ(tools::bold("fett"), "<b>fett</b>");
}

TEST(TextSnippets, LongSnippetsAreCutAtACharacterBoundaryWithinTheLimit)
{
  const std::string text = umlauts(2000);
  const QString qtext = QString::fromStdString(text);
  const std::string results[] = {
      tools::italic(text),
      tools::bold(text),
      tools::alignLeftAndRight(text, text),
      tools::alignLeftAndRight(qtext, qtext).toStdString(),
      tools::link(qtext, qtext, qtext).toStdString(),
      tools::bold("x" + text),  // the cut falls on the other byte of a character
  };
  for (const std::string& r : results) {
    EXPECT_TRUE(isValidUtf8(r));
    EXPECT_LE(r.size(), tools::cSnippetLimit);
    EXPECT_GE(r.size(), tools::cSnippetLimit - 1);
  }
  // Exactly at the limit nothing is cut.
  const std::string fits = "<b>" + std::string(tools::cSnippetLimit - 7, 'a') + "</b>";
  EXPECT_EQ(tools::bold(std::string(tools::cSnippetLimit - 7, 'a')), fits);
  EXPECT_EQ(tools::bold(std::string(tools::cSnippetLimit - 6, 'a')).size(), tools::cSnippetLimit);
}

TEST(TextSnippets, ShorteningCountsBytes)
{
  const struct {
    const char* text;
    unsigned n;
    const char* fill;
    const char* trail;
  } cases[] = {
      {"abcdefghij", 10, "abcdefghij", "abcdefghij"},  // not longer than n
      {"abcdefghij", 9, "ab...fghij", "abcdefg.."},    // h = 4: 2 first, 5 last
      {"abcdefghij", 8, "ab...fghij", "abcdef.."},
      {"abcdefghij", 4, "...hij", "ab.."},
      {"abcdefghij", 3, "...ij", "a.."},               // below 4 the first part is empty
      {"abcdefghij", 1, "...j", ".."},
      {"abcdefghij", 0, "...j", ".."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tools::shortenStringAndFillWithDots(c.text, c.n), c.fill) << c.n;
    EXPECT_EQ(tools::shortenStringAndTrailWithDots(c.text, c.n), c.trail) << c.n;
  }
}

TEST(TextSnippets, ShorteningNeverSplitsACharacter)
{
  const std::string text = umlauts(2000);
  for (unsigned n : {0u, 1u, 2u, 3u, 4u, 5u, 9u, 10u, 11u, 1022u, 1023u}) {
    const std::string fill = tools::shortenStringAndFillWithDots(text, n);
    const std::string trail = tools::shortenStringAndTrailWithDots(text, n);
    EXPECT_TRUE(isValidUtf8(fill)) << n;
    EXPECT_TRUE(isValidUtf8(trail)) << n;
    EXPECT_LE(fill.size(), std::max(n, 3u) + 2) << n;
    EXPECT_LE(trail.size(), std::max(n, 2u)) << n;
  }
  // Cuts that would fall inside the "ü" move to its far side.
  EXPECT_EQ(tools::shortenStringAndTrailWithDots("aübc", 4), "a..");
  EXPECT_EQ(tools::shortenStringAndFillWithDots("abcdefüxyzw", 8), "ab...xyzw");
  EXPECT_EQ(tools::shortenStringAndFillWithDots("abüdefghijklm", 10), "ab...hijklm");
}

TEST(TextSnippets, ReplaceMacrosReplacesEveryOccurrenceCaseSensitively)
{
  QString text = QStringLiteral("Proxy $1 verlangt $1, nicht $10 oder $I");
  tools::replaceMacros(&text, "$1", "proxy.example:3128");
  EXPECT_EQ(text, QStringLiteral("Proxy proxy.example:3128 verlangt proxy.example:3128, nicht proxy.example:31280 oder $I"));
  tools::replaceMacros(&text, "", "x");
  tools::replaceMacros(&text, nullptr, "x");
  EXPECT_EQ(text, QStringLiteral("Proxy proxy.example:3128 verlangt proxy.example:3128, nicht proxy.example:31280 oder $I"));
  tools::replaceMacros(&text, "Proxy ", nullptr);
  EXPECT_TRUE(text.startsWith(QStringLiteral("proxy.example")));
}

TEST(TextSnippets, MakePathQtConform)
{
  const struct {
    const char* path;
    const char* conform;
  } cases[] = {
      {"C:\\Programme\\norvale", "C:/Programme/norvale/"},
      {"/usr/share/", "/usr/share/"},
      {"a\\", "a/"},
      {"", ""},
  };
  for (const auto& c : cases) {
    QString path = QString::fromUtf8(c.path);
    tools::makePathQtConform(path);
    EXPECT_EQ(path, QString::fromUtf8(c.conform)) << c.path;
  }
}

TEST(TextSnippets, ReadableDate)
{
  EXPECT_EQ(tools::readableDate("2024-03-05T14:07:09"), QStringLiteral("Tue Mar 5 14:07:09 2024"));
  EXPECT_TRUE(tools::readableDate("gestern").isEmpty());
}

}  // namespace
