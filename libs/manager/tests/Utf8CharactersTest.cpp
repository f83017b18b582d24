#include "Utf8Characters.h"

#include "PersonTexts.h"

#include <QList>
#include <QString>

#include <gtest/gtest.h>

namespace {

TEST(Utf8Characters, TheLengthCountsCharactersNotBytes)
{
  for (const norvale::testing::PersonText& c : norvale::testing::cPersonTexts) {
    const QString read = QString::fromUtf8(c.text.data(), static_cast<qsizetype>(c.text.size()));
    EXPECT_EQ(hx::utf8Length(c.text), static_cast<std::size_t>(read.toUcs4().size())) << c.what;
  }
  EXPECT_EQ(hx::utf8Length(""), 0u);
  EXPECT_EQ(hx::utf8Length("Jürgen"), 6u);
  EXPECT_EQ(hx::utf8Length("😀"), 1u);
}

TEST(Utf8Characters, ATextEndsInsideACharacterOnlyWhenBytesOfItAreMissing)
{
  const struct {
    const char* text;
    bool inside;
  } cases[] = {
      {"", false},          {"a", false},           {"\xC3", true},          {"ó", false},
      {"\xE2\x80", true},   {"\xE2", true},         {"′", false},            {"\xF0\x9F\x98", true},
      {"😀", false},        {"\xB2", false},        {"a\x80\x80\x80\x80", false}, {"\xFF", false},
  };
  for (const auto& c : cases) EXPECT_EQ(hx::endsInsideUtf8Character(c.text), c.inside) << c.text;
}

}  // namespace
