#include "threading/unix/SpawnOptions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using hx::threading::posix::splitCommandLine;
using hx::threading::posix::SpawnOptions;
using Words = std::vector<std::string>;

TEST(SpawnOptions, SplitsCommandLinesAtBlanksKeepingQuotedTextTogether)
{
  const struct {
    const char* text;
    Words words;
  } cases[] = {
      {"", {}},
      {"   ", {}},
      {"tool -x", {"tool", "-x"}},
      {"  tool   -x  ", {"tool", "-x"}},
      {"\"/a b/tool\" tool -x", {"/a b/tool", "tool", "-x"}},
      {"'/a b/watchrun' '/c d/helper' -p 22", {"/a b/watchrun", "/c d/helper", "-p", "22"}},
      {"'it \"is\" one'", {"it \"is\" one"}},
      {"\"\" x", {"", "x"}},
      {"'a b'c", {"a b", "c"}},
      {"ab\"c d\"", {"ab\"c", "d\""}},
      {"x 'never closed y", {"x", "'never closed y"}},
  };
  for (const auto& c : cases) EXPECT_EQ(splitCommandLine(c.text), c.words) << c.text;
}

TEST(SpawnOptions, ArgumentVectorReachesTheChildUnsplit)
{
  SpawnOptions options(true, 100, 100, 10, 10);
  options.setArgumentVector({"/bin/prog", "a b", "'c'", "\"d e\""});
  EXPECT_EQ(options.argumentVector(), (Words{"/bin/prog", "a b", "'c'", "\"d e\""}));
  EXPECT_EQ(options.processName(), "/bin/prog");
  options.setCommandLine({"\"/bin/prog\"", "prog a b"});
  EXPECT_EQ(options.commandLine(), "\"/bin/prog\" prog a b");
  EXPECT_EQ(options.argumentVector(), (Words{"/bin/prog", "prog", "a", "b"}));
  options.setProcessName("/other");
  EXPECT_EQ(options.processName(), "/other");
}

TEST(SpawnOptions, RefusesCommandLinesBeyondItsLimits)
{
  SpawnOptions options(true, 10, 100, 10, 3);
  options.setCommandLine({"123456789"});
  EXPECT_TRUE(options.fitsLimits());
  options.setCommandLine({"1234567890"});
  EXPECT_FALSE(options.fitsLimits()) << "no room for the terminator";
  options.setArgumentVector({"a", "b", "c"});
  EXPECT_TRUE(options.fitsLimits());
  options.setArgumentVector({"a", "b", "c", "d"});
  EXPECT_FALSE(options.fitsLimits());
}

}  // namespace
