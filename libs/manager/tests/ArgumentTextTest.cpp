// The argument text grammar and options files of hx::commandLineInterface.
#include "command_line/commandLineInterface.h"

#include "TestFolders.h"
#include "command_line/cLArgString.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using hx::commandLineInterface;
using Words = std::vector<std::string>;
using Commands = std::vector<hx::CommandList::Command>;

Words tokens(const std::string& text, commandLineInterface::TRANS_MODE* endMode = nullptr)
{
  const commandLineInterface parser(Words{});
  Words words;
  std::string copy = text;
  const auto mode = parser.parseLine(words, copy.data(), commandLineInterface::TRANS_IDLE);
  if (endMode) *endMode = mode;
  return words;
}

TEST(ArgumentText, Tokenizing)
{
  const struct {
    const char* text;
    Words words;
  } cases[] = {
      {"--a 1, --b (2); --c=3", {"--a", "1", "--b", "2", "--c=3"}},
      {"--opt = 5", {"--opt", "5"}},
      {"+ --x", {"--x"}},
      {"|a +b c|d", {"a", "b", "c|d"}},
      {"word // comment --x", {"word"}},
      {"word//comment", {"word"}},
      {"//all comment", {}},
      {"http://host/p x", {"http://host/p", "x"}},
      {"a ///b", {"a"}},
      {"--f \"a b\" c", {"--f", "\"a b\"", "c"}},
      {"ab\"cd\" e", {"\"cd\"", "e"}},
      {"\"a\\\"b\" c", {"\"a\\\"", "\" c"}},
      {"x /* note */ y", {"x", "y"}},
      {"x/* note */y", {"y"}},
      {"a\tb\nc\rd", {"a", "b", "c\rd"}},
      {"\"open quote", {"\"open quote"}},
      {"", {}},
      {"   ", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(tokens(c.text), c.words) << c.text;
}

TEST(ArgumentText, ModesCarryAcrossLines)
{
  const commandLineInterface parser(Words{});
  Words words;
  std::string line1 = "a /* comment";
  auto mode = parser.parseLine(words, line1.data(), commandLineInterface::TRANS_IDLE);
  EXPECT_EQ(mode, commandLineInterface::TRANS_COMMENT);
  std::string line2 = "still */ b \"one";
  mode = parser.parseLine(words, line2.data(), mode);
  EXPECT_EQ(mode, commandLineInterface::TRANS_QUOTED);
  std::string line3 = "two";
  mode = parser.parseLine(words, line3.data(), mode);
  std::string line4 = "three\" c";
  mode = parser.parseLine(words, line4.data(), mode);
  EXPECT_EQ(mode, commandLineInterface::TRANS_IDLE);
  EXPECT_EQ(words, (Words{"a", "b", "\"onetwo\nthree\"", "c"}));
}

class OptionsFiles : public ::testing::Test {
protected:
  // The files are named relative to the test's own folder.
  void SetUp() override
  {
    char cwd[4096];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    previous_ = cwd;
    ASSERT_EQ(::chdir(norvale::testing::testFolder().c_str()), 0);
  }
  void TearDown() override { ASSERT_EQ(::chdir(previous_.c_str()), 0); }

  static void write(const std::string& name, const std::string& content, mode_t mode = 0644)
  {
    std::ofstream(name, std::ios::binary) << content;
    ASSERT_EQ(::chmod(name.c_str(), mode), 0);
  }

  static Commands commandsOf(const Words& words)
  {
    Words all = words;
    all.insert(all.begin(), "program");
    const commandLineInterface parser(all);
    hx::CommandList list;
    parser.ExtractToCommands(list);
    return list.commands();
  }

private:
  std::string previous_;
};

TEST_F(OptionsFiles, TheFirstFreeWordIsReadWhenItIsAPlainFile)
{
  write("opts.txt", "--fromFile 1 /* block\n comment */ --second \"a b\" // rest\n");
  EXPECT_EQ(commandsOf({"opts.txt", "--x"}),
            (Commands{{"", {"opts.txt"}}, {"x", {}}, {"fromFile", {"1"}}, {"second", {"a b"}}}));

  write("tool", "--never 1", 0755);
  EXPECT_EQ(commandsOf({"tool"}), (Commands{{"", {"tool"}}}));
  ASSERT_EQ(::mkdir("folder", 0755), 0);
  EXPECT_EQ(commandsOf({"folder"}), (Commands{{"", {"folder"}}}));
  EXPECT_EQ(commandsOf({"missing.txt"}), (Commands{{"", {"missing.txt"}}}));
  // After a lone double dash the free word is read as well.
  EXPECT_EQ(commandsOf({"--", "opts.txt"}).size(), 3u);
}

TEST_F(OptionsFiles, QuotedWordsSpanLinesWithEveryLineEnd)
{
  write("multi.txt", "--m \"first\r\nsecond\rthird\" --n 2");
  commandLineInterface parser(Words{"p", "-I", "multi.txt"});
  parser.addArgument("m", "m", 0, hx::cLArgString());
  const hx::CL_CLUSTER* m = parser.getArgumentList("m", 0);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->values[0]->text, "firstsecond\nthird");
  EXPECT_EQ(m->depth, 0);  // the file's commands are parsed by this parser
}

TEST_F(OptionsFiles, IncludesAreReadOnceAndBreadthFirst)
{
  write("first.txt", "--one\n-I third.txt\n-I first.txt");
  write("second.txt", "--two");
  write("third.txt", "--three");
  EXPECT_EQ(commandsOf({"--zero", "-I", "first.txt", "-I", "second.txt", "-I", "first.txt"}),
            (Commands{{"zero", {}},
                      {"I", {"first.txt"}},
                      {"I", {"second.txt"}},
                      {"I", {"first.txt"}},
                      {"one", {}},
                      {"I", {"third.txt"}},
                      {"I", {"first.txt"}},
                      {"two", {}},
                      {"three", {}}}));
}

TEST_F(OptionsFiles, UnclosedCommentsAndQuotesContributeNothing)
{
  write("comment.txt", "--lost /* never closed\n--alsoLost");
  write("quote.txt", "--lost \"never closed\n--alsoLost");
  EXPECT_EQ(commandsOf({"-I", "comment.txt", "-I", "quote.txt"}),
            (Commands{{"I", {"comment.txt"}}, {"I", {"quote.txt"}}}));
}

TEST_F(OptionsFiles, LongLinesAreReadInPieces)
{
  const std::string longWord(1500, 'w');
  write("long.txt", "--a " + longWord + "\n--b");
  const Commands commands = commandsOf({"-I", "long.txt"});
  ASSERT_EQ(commands.size(), 3u);
  EXPECT_EQ(commands[1].second, (Words{std::string(1019, 'w'), std::string(481, 'w')}));
  EXPECT_EQ(commands[2].first, "b");
}

TEST_F(OptionsFiles, IncludeTakesOneFileAndLeavesTheRest)
{
  write("a", "--inA 1");
  commandLineInterface parser(Words{"p", "-I", "a", "b"});
  parser.addArgument("inA", "inA", 0, hx::cLArgInteger());
  ASSERT_NE(parser.getArgumentList("inA", 0), nullptr);
  ASSERT_NE(parser.getArgumentList("I", 0), nullptr);
  EXPECT_EQ(parser.getArgumentList("I", 0)->values[0]->text, "a");
  hx::CommandList list;
  parser.ExtractToCommands(list);
  EXPECT_EQ(list.commands().back(), (hx::CommandList::Command{"", {"b"}}));
}

TEST_F(OptionsFiles, ExecuteIncludeParsesIntoAChild)
{
  write("inc.txt", "--v 4");
  write("broken.txt", "--v 5 \"unclosed");
  commandLineInterface parser(Words{});
  parser.addArgument("v", "v", 0, hx::cLArgInteger());
  parser.parseArguments(false);
  EXPECT_TRUE(parser.executeInclude("inc.txt", true));
  const hx::CL_CLUSTER* v = parser.getArgumentList("v", 0);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->values[0]->intValue, 4);
  EXPECT_EQ(v->depth, 1);

  EXPECT_TRUE(parser.executeInclude("nothing-here.txt", false));
  EXPECT_FALSE(parser.executeInclude("nothing-here.txt", true));

  norvale::testing::LogCapture log;
  EXPECT_TRUE(parser.executeInclude("broken.txt", false));
  EXPECT_TRUE(log.lines().empty());
  EXPECT_FALSE(parser.executeInclude("broken.txt", true));
  EXPECT_FALSE(log.linesWith("cmd parser error: unexpected end of file in while including \"broken.txt\"!").empty());
}

}  // namespace
