#include "xml/Conv.h"

#include "GermanLocale.h"
#include "xml/Document.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

using xml::conv;

// Every case runs once in the C locale and once under a German LC_NUMERIC,
// whose decimal comma must change nothing.
void forBothLocales(void (*body)())
{
  body();
  norvale::testing::GermanNumericLocale german;
  ASSERT_TRUE(german.active()) << german.problem();
  body();
}

TEST(XmlConv, WritesNumbersIntoThePool)
{
  forBothLocales([] {
    xml::Document doc;
    EXPECT_EQ(conv(doc, 1), nullptr);  // no document yet
    EXPECT_EQ(conv(doc, true), nullptr);
    doc.emptyDocument();
    EXPECT_STREQ(conv(doc, INT_MIN), "-2147483648");
    EXPECT_STREQ(conv(doc, 0), "0");
    EXPECT_STREQ(conv(doc, 4294967295u), "4294967295");
    EXPECT_STREQ(conv(doc, LLONG_MIN), "-9223372036854775808");
    EXPECT_STREQ(conv(doc, ULLONG_MAX), "18446744073709551615");
    EXPECT_STREQ(conv(doc, 1.5f), "1.5");
    EXPECT_STREQ(conv(doc, 0.1f), "0.10000000149011");
    EXPECT_STREQ(conv(doc, 0.5), "0.5");
    EXPECT_STREQ(conv(doc, 0.1), "0.10000000000000000555");
    EXPECT_STREQ(conv(doc, -1e300), "-1.0000000000000000525e+300");
    EXPECT_STREQ(conv(doc, DBL_MIN), "2.2250738585072013831e-308");
    EXPECT_STREQ(conv(doc, 123456789.0), "123456789");
    EXPECT_STREQ(conv(doc, 1e20), "1e+20");
    EXPECT_STREQ(conv(doc, 12345678901234567890.0), "12345678901234567168");
    EXPECT_STREQ(conv(doc, INFINITY), "inf");
    EXPECT_STREQ(conv(doc, true), "true");
    EXPECT_STREQ(conv(doc, false), "false");
  });
}

TEST(XmlConv, WritesDoublesAsPrintfDoesInTheCLocale)
{
  xml::Document doc;
  doc.emptyDocument();
  const double values[] = {0.0, -0.0, 1.0 / 3, 2.5e-7, 1e-5, 123.456, 9007199254740993.0, 1e15, 1e19, 3e200, DBL_MAX,
                           DBL_TRUE_MIN, -INFINITY, 65536.125};
  for (double v : values) {
    char reference[64];
    std::snprintf(reference, sizeof reference, "%.20g", v);
    EXPECT_STREQ(conv(doc, v), reference);
    EXPECT_STREQ(conv(doc, static_cast<float>(v)), [&] {
      char f[64];
      std::snprintf(f, sizeof f, "%.20g", static_cast<double>(static_cast<float>(v)));
      f[16] = '\0';
      return std::string(f);
    }().c_str());
  }
}

TEST(XmlConv, ReadsNumbersAndTellsSuccess)
{
  forBothLocales([] {
    int i = 7;
    EXPECT_TRUE(conv("42abc", i));
    EXPECT_EQ(i, 42);
    EXPECT_TRUE(conv("-2147483648", i));
    EXPECT_EQ(i, INT_MIN);
    EXPECT_FALSE(conv("99999999999", i));
    EXPECT_FALSE(conv("2147483648", i));
    EXPECT_TRUE(conv("x", i));  // no number: 0, and no error reported
    EXPECT_EQ(i, 0);
    EXPECT_TRUE(conv(nullptr, i));
    EXPECT_EQ(i, 0);

    unsigned u = 7;
    EXPECT_FALSE(conv("4294967296", u));
    EXPECT_EQ(u, 0u);
    EXPECT_TRUE(conv("4294967295", u));
    EXPECT_EQ(u, 4294967295u);
    EXPECT_FALSE(conv("-1", u));

    long long ll = 0;
    EXPECT_TRUE(conv("-9223372036854775808", ll));
    EXPECT_EQ(ll, LLONG_MIN);
    EXPECT_FALSE(conv("9223372036854775808", ll));
    unsigned long long ull = 0;
    EXPECT_TRUE(conv("18446744073709551615", ull));
    EXPECT_EQ(ull, ULLONG_MAX);
    EXPECT_FALSE(conv("18446744073709551616", ull));

    double d = 0;
    EXPECT_TRUE(conv("0.5", d));
    EXPECT_EQ(d, 0.5);
    EXPECT_TRUE(conv("-2.5e3x", d));
    EXPECT_EQ(d, -2500.0);
    EXPECT_TRUE(conv("0,5", d));  // the comma ends the number in every locale
    EXPECT_EQ(d, 0.0);
    EXPECT_FALSE(conv("1e400", d));
    float f = 0;
    EXPECT_TRUE(conv("1.25", f));
    EXPECT_EQ(f, 1.25f);
    EXPECT_FALSE(conv("1e50", f));
  });
}

TEST(XmlConv, ReadsBooleansByTheirFirstCharacter)
{
  struct Case {
    const char* text;
    bool ok;
    bool value;
  } cases[] = {
      {"1", true, true},   {"T", true, true},     {"true", true, true},    {"Y", true, true},
      {"yes", true, true}, {"0", true, false},    {"F", true, false},      {"f", true, false},
      {"No", true, false}, {"n", true, false},    {"maybe", false, true},  {"", false, true},
      {" 1", false, true}, {nullptr, false, true},
  };
  for (const Case& c : cases) {
    bool value = true;  // left as it is when the text is refused
    EXPECT_EQ(conv(c.text, value), c.ok) << (c.text ? c.text : "(null)");
    EXPECT_EQ(value, c.value) << (c.text ? c.text : "(null)");
  }
}

TEST(XmlConv, ANodeReadsItsValueAsNumberOrBoolean)
{
  forBothLocales([] {
    xml::Document doc;
    const std::string text = "<a><n>0.25</n><m>x</m><b>yes</b><big>1e999</big></a>";
    ASSERT_EQ(doc.parse(text.data(), text.size()), 0);
    const xml::Node a = doc.node().child();
    EXPECT_EQ(a.child("n").asDouble(), 0.25);
    EXPECT_EQ(a.child("m").asDouble(), 0.0);
    EXPECT_EQ(a.child("big").asDouble(), 0.0);
    EXPECT_TRUE(a.child("b").asBool());
    EXPECT_FALSE(a.child("m").asBool());
  });
}

}  // namespace
