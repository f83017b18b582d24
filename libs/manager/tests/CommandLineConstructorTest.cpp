#include "threading/CommandLineConstructor.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

using hx::threading::CommandLineConstructor;

std::string printed(const CommandLineConstructor& line)
{
  std::ostringstream os;
  os << line;
  return os.str();
}

TEST(CommandLineConstructor, WithoutItemsGivesOnlyTheClosingNull)
{
  CommandLineConstructor line;
  char** argv = line.commandLine();
  ASSERT_NE(argv, nullptr);
  EXPECT_EQ(argv[0], nullptr);
  EXPECT_EQ(printed(line), "");
}

TEST(CommandLineConstructor, AddsFiveTextsEmptyOnesIncluded)
{
  CommandLineConstructor line("'/opt/watchrun'");
  line.mItems.push_back("'/opt/my helper'");
  line.add("-clip", "640", "", "0", "10");
  char** argv = line.commandLine();
  const char* expected[] = {"'/opt/watchrun'", "'/opt/my helper'", "-clip", "640", "", "0", "10"};
  for (std::size_t i = 0; i < std::size(expected); ++i) EXPECT_STREQ(argv[i], expected[i]) << i;
  EXPECT_EQ(argv[std::size(expected)], nullptr);
  EXPECT_EQ(printed(line), "'/opt/watchrun' '/opt/my helper' -clip 640  0 10") << "printed as they are";
}

TEST(CommandLineConstructor, EachCallMakesAFreshVectorWithTheSameContent)
{
  CommandLineConstructor line("prog");
  line.mItems.push_back("a b");
  char** first = line.commandLine();
  const std::string firstItem = first[1];
  char** second = line.commandLine();
  EXPECT_EQ(second[0], line.mItems[0].data());
  EXPECT_EQ(firstItem, second[1]);
  EXPECT_EQ(second[2], nullptr);
}

}  // namespace
