#include "manager/MakeMSVCLikeFuncAndLine.h"

#include <gtest/gtest.h>

namespace probe {
constexpr int kLine = 9;
std::string where(bool = false) { return MakeMSVCLikeFuncAndLine(__PRETTY_FUNCTION__, kLine); }
}  // namespace probe

namespace {

TEST(MakeMSVCLikeFuncAndLine, QualifiedNameAndLine)
{
  struct Case {
    const char* signature;
    int line;
    const char* expected;
  };
  const Case cases[] = {
      {"hx::ErrorID hx::InitializeManager()", 146, "hx::InitializeManager (Line 146)"},
      {"int main(int, char**)", 7, "main (Line 7)"},
      // No blank before the "(": the name starts at the beginning.
      {"Foo::Foo(const char *)", 0, "Foo::Foo (Line 0)"},
      // Blanks after the first "(" do not count.
      {"void ns::Cls::run(int a, const std::string& b) const", 12, "ns::Cls::run (Line 12)"},
      {"static void hx::DelayedStart::wait4Index(hx::commandLineInterface&, int, bool)", 99,
       "hx::DelayedStart::wait4Index (Line 99)"},
      // Template arguments with blanks before the name.
      {"std::map<int, std::basic_string<char> > ns::table()", 3, "ns::table (Line 3)"},
      // A signature without "(" is taken up to its end.
      {"const char* name", 5, "name (Line 5)"},
      {"plain", 5, "plain (Line 5)"},
      {"", 1, " (Line 1)"},
      {"void f()", -4, "f (Line -4)"},
  };
  for (const Case& c : cases) EXPECT_EQ(MakeMSVCLikeFuncAndLine(c.signature, c.line), c.expected) << c.signature;
}

TEST(MakeMSVCLikeFuncAndLine, NullSignatureReadsAsEmpty)
{
  EXPECT_EQ(MakeMSVCLikeFuncAndLine(nullptr, 2147483647), " (Line 2147483647)");
}

TEST(MakeMSVCLikeFuncAndLine, WorksOnTheCompilersSignature)
{
  EXPECT_EQ(probe::where(), "probe::where (Line " + std::to_string(probe::kLine) + ")");
}

}  // namespace
