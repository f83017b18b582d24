// The built-in commands of hx::commandLineInterface and its help output.
#include "command_line/commandLineInterface.h"

#include "command_line/OptionQueries.h"
#include "command_line/cLArgString.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using hx::commandLineInterface;
using Words = std::vector<std::string>;

std::string helpOf(const commandLineInterface& parser, const std::string& name)
{
  std::ostringstream text;
  parser.printHelp(text, name);
  return text.str();
}

TEST(BuiltInCommands, HaveNoVisibleEffectWhenNotStrict)
{
  norvale::testing::LogCapture log;
  commandLineInterface parser(Words{"p", "-H", "-V", "--echo", "--after", "1"});
  parser.addArgument("after", "after", 0, hx::cLArgInteger());
  EXPECT_TRUE(parser.parseArguments(false));  // echo runs last and gives true
  EXPECT_TRUE(hx::hasOption(parser, "H"));
  EXPECT_TRUE(hx::hasOption(parser, "V"));
  EXPECT_TRUE(hx::hasOption(parser, "echo"));
  EXPECT_EQ(hx::getOptionInt(parser, "after", 0), 1);
  EXPECT_TRUE(log.lines().empty());

  // -echo is four one-letter commands, not the built-in.
  commandLineInterface letters(Words{"p", "-echo"});
  EXPECT_FALSE(hx::hasOption(letters, "echo"));
  for (const char* letter : {"e", "c", "h", "o"}) EXPECT_TRUE(hx::hasOption(letters, letter)) << letter;
}

TEST(BuiltInCommands, ResultsOfTheBuiltIns)
{
  norvale::testing::LogCapture log;
  commandLineInterface parser(Words{});
  hx::CL_CLUSTER record;
  for (const char* name : {"V", "echo"}) {
    record.name = name;
    EXPECT_TRUE(parser.executeBuiltInArguments(record, true)) << name;
    EXPECT_TRUE(parser.executeBuiltInArguments(record, false)) << name;
  }
  record.name = "H";
  EXPECT_FALSE(parser.executeBuiltInArguments(record, false));
  record.name = "I";
  EXPECT_FALSE(parser.executeBuiltInArguments(record, false));
  record.values.emplace_back(new hx::cLArgString("f"));
  EXPECT_TRUE(parser.executeBuiltInArguments(record, true));
  EXPECT_TRUE(log.lines().empty());

  record.name = "Z";
  EXPECT_FALSE(parser.executeBuiltInArguments(record, false));
  EXPECT_TRUE(log.lines().empty());
  EXPECT_FALSE(parser.executeBuiltInArguments(record, true));
  EXPECT_FALSE(log.linesWith("cmd parser error: a built-in command named \"Z\" is unknown!").empty());
}

TEST(BuiltInCommandsDeathTest, StrictHelpEndsTheProcessWithZero)
{
  commandLineInterface parser(Words{"p", "-H"});
  EXPECT_EXIT(parser.parseArguments(true), ::testing::ExitedWithCode(0), "");
}

TEST(BuiltInCommands, HelpOfOneOption)
{
  commandLineInterface parser(Words{});
  parser.addArgument("count", "how many\ntimes", 0, hx::cLArgInteger());
  parser.addArgument("name", "who", hx::CL_REMOTE_EXECUTABLE, hx::cLArgString("x"), hx::cLArgInteger(2));
  parser.addArgument("q", "quiet", 0);
  EXPECT_EQ(helpOf(parser, "count"), "\n--count <int>\n    how many\n    times\n");
  EXPECT_EQ(helpOf(parser, "name"), "\n--name [<string> = \"\"x\"\"][<int> = \"2\"]\n"
                                    "    Note: This command is remote executable.\n    who\n");
  EXPECT_EQ(helpOf(parser, "q"), "\n-q \n    quiet\n");
  EXPECT_EQ(helpOf(parser, "nobody"), "\n");
  EXPECT_EQ(helpOf(parser, "I").substr(0, 11), "\n-I <file>\n");
}

TEST(BuiltInCommands, HelpListingGroups)
{
  commandLineInterface parser(Words{});
  parser.addArgument("plain1", "p1", 0);
  parser.addArgument("last", "l", hx::CL_HELP_LAST);
  parser.addArgument("both", "b", hx::CL_BUILT_IN | hx::CL_HELP_LAST);
  parser.addArgument("plain2", "p2", 1);
  std::ostringstream listing;
  parser.executeHelp(listing);
  const std::string text = listing.str();

  std::vector<std::string> order;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);)
    if (!line.empty() && line[0] == '-') order.push_back(line.substr(0, line.find(' ')));
  const std::vector<std::string> expected = {"--both", "--echo", "-V",     "-H",    "-I",
                                             "--plain2", "--plain1", "--both", "--last"};
  EXPECT_EQ(order, expected);
}

}  // namespace
