#include "command_line/commandLineInterface.h"

#include "command_line/cLArgFloat.h"
#include "command_line/cLArgString.h"
#include "log/FullLog.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {

using hx::commandLineInterface;
using Commands = std::vector<hx::CommandList::Command>;

// A parser of the words after the program name.
std::unique_ptr<commandLineInterface> parserOf(std::vector<std::string> words)
{
  words.insert(words.begin(), "program");
  return std::make_unique<commandLineInterface>(words);
}

std::string firstText(commandLineInterface& parser, const std::string& name, int n = 0)
{
  const hx::CL_CLUSTER* occurrence = parser.getArgumentList(name, n);
  return occurrence && !occurrence->values.empty() ? occurrence->values[0]->text : "<none>";
}

TEST(commandLineInterface, WordsBecomeCommands)
{
  const struct {
    std::vector<std::string> words;
    Commands commands;
  } cases[] = {
      {{"-HV", "x"}, {{"H", {}}, {"V", {"x"}}}},
      {{"--", "a"}, {{"", {"a"}}}},
      {{"a", "'b'", "--x", "1"}, {{"", {"a", "b"}}, {"x", {"1"}}}},
      {{"---x"}, {{"-x", {}}}},
      {{"--port=5"}, {{"port=5", {}}}},
      {{"-5", "-", "\"q r\""}, {{"5", {"-", "q r"}}}},
      {{"-echo"}, {{"e", {}}, {"c", {}}, {"h", {}}, {"o", {}}}},
      {{}, {}},
  };
  for (const auto& c : cases) {
    hx::CommandList list;
    commandLineInterface::ExtractToCommands(list, c.words);
    EXPECT_EQ(list.commands(), c.commands) << (c.words.empty() ? "" : c.words[0]);
  }
}

TEST(commandLineInterface, SurplusWordsGoToATrailingFreeCommand)
{
  auto parser = parserOf({"--x", "a", "s1", "--y", "b", "s2"});
  parser->addArgument("x", "x", 0, hx::cLArgString());
  parser->addArgument("y", "y", 0, hx::cLArgString());
  EXPECT_EQ(firstText(*parser, "x"), "a");
  EXPECT_EQ(firstText(*parser, "y"), "b");
  hx::CommandList list;
  parser->ExtractToCommands(list);
  const Commands expected = {{"x", {"a"}}, {"y", {"b"}}, {"", {"s2", "s1"}}};
  EXPECT_EQ(list.commands(), expected);

  auto three = parserOf({"--opt", "a", "b", "c"});
  three->addArgument("opt", "opt", 0, hx::cLArgString());
  EXPECT_EQ(firstText(*three, "opt"), "a");
  three->ExtractToCommands(list);
  EXPECT_EQ(list.commands().back(), (hx::CommandList::Command{"", {"b", "c"}}));
}

TEST(commandLineInterface, OccurrencesAndKeepLast)
{
  auto parser = parserOf({"--k", "1", "--m", "a", "--k", "2", "--m", "b", "--k", "3"});
  parser->addArgument("k", "k", hx::CL_KEEP_LAST, hx::cLArgInteger());
  parser->addArgument("m", "m", 0, hx::cLArgString());
  ASSERT_NE(parser->getArgumentList("k", 0), nullptr);
  EXPECT_EQ(parser->getArgumentList("k", 0)->values[0]->intValue, 3);
  EXPECT_EQ(parser->getArgumentList("k", 1), nullptr);

  int index = -1;
  const hx::CL_CLUSTER* second = parser->getArgumentList("m", 1, &index);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->values[0]->text, "b");
  EXPECT_EQ(index, 1);  // a, b, then the one k left
  EXPECT_EQ(parser->getArgumentList("m", 2), nullptr);
  EXPECT_EQ(parser->getArgumentList("m", -1), nullptr);
}

TEST(commandLineInterface, DefaultsFillMissingArguments)
{
  auto parser = parserOf({"--opt", "7", "--bare"});
  parser->addArgument("opt", "opt", 0, hx::cLArgInteger(), hx::cLArgString("dflt"), hx::cLArgInteger(-4));
  parser->addArgument("bare", "bare", 0, hx::cLArgInteger());
  const hx::CL_CLUSTER* opt = parser->getArgumentList("opt", 0);
  ASSERT_NE(opt, nullptr);
  ASSERT_EQ(opt->values.size(), 3u);
  EXPECT_EQ(opt->values[0]->intValue, 7);
  EXPECT_EQ(opt->values[1]->text, "dflt");
  EXPECT_EQ(opt->values[2]->intValue, -4);
  // A required argument that is missing: not given (and not reported).
  EXPECT_EQ(parser->getArgumentList("bare", 0), nullptr);
}

TEST(commandLineInterface, UnregisteredOptionsAreIgnoredAndRefusedValuesLogged)
{
  norvale::testing::LogCapture log;
  auto parser = parserOf({"--unknown", "w", "--n", "abc", "--n", "5"});
  parser->addArgument("n", "a number", 0, hx::cLArgInteger());
  EXPECT_TRUE(parser->parseArguments(false));
  ASSERT_NE(parser->getArgumentList("n", 0), nullptr);
  EXPECT_EQ(parser->getArgumentList("n", 0)->values[0]->intValue, 5);
  EXPECT_EQ(parser->getArgumentList("n", 1), nullptr);  // the refused one counts as not given
  EXPECT_EQ(parser->getArgumentList("unknown", 0), nullptr);

  std::vector<std::string> lines;
  for (const auto& line : log.lines()) lines.push_back(line.text);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_NE(lines[0].find(": cmd parser error: in the parameters of \"n\"!"), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find(" : " "        can't understand the argument \"abc\", it should be an 32 bit integer"),
            std::string::npos)
      << lines[1];
  EXPECT_NE(lines[2].find("        review the syntax of the command:"), std::string::npos);
  EXPECT_EQ(lines[3], "\n-n <int>\n    a number\n");
}

TEST(commandLineInterface, StrictParsingReportsUnknownNamesAndMissingArguments)
{
  auto missing = parserOf({"-q"});
  missing->addArgument("q", "needs one", 0, hx::cLArgInteger());
  {
    // Not strict: silent.
    norvale::testing::LogCapture quiet;
    EXPECT_FALSE(missing->parseArguments(false));
    EXPECT_TRUE(quiet.lines().empty());
  }
  norvale::testing::LogCapture log;
  auto parser = parserOf({"--nobody"});
  EXPECT_FALSE(parser->parseArguments(true));
  EXPECT_FALSE(log.linesWith("cmd parser error: a command named \"nobody\" is unknown!").empty());

  EXPECT_FALSE(missing->parseArguments(true));
  EXPECT_FALSE(log.linesWith("cmd parser error: you overhanded to few parameters for option \n").empty());
  EXPECT_FALSE(log.linesWith("\"-\n").empty());
  EXPECT_FALSE(log.linesWith("q\"!\n").empty());
  EXPECT_FALSE(log.linesWith("\n-q <int>\n    needs one\n").empty());
}

TEST(commandLineInterface, LateRegistrationParsesAgainWithNewPositions)
{
  auto parser = parserOf({"--a", "1", "--b", "2"});
  parser->addArgument("a", "a", 0, hx::cLArgInteger());
  const hx::CL_CLUSTER* a = parser->getArgumentList("a", 0);
  ASSERT_NE(a, nullptr);
  const int first = a->values[0]->getPosition();
  EXPECT_EQ(parser->getState(), commandLineInterface::PS_PARSED);

  EXPECT_TRUE(parser->addArgument("b", "b", 0, hx::cLArgInteger()));
  EXPECT_EQ(parser->getState() & commandLineInterface::PS_OPTIONS_CHANGED, commandLineInterface::PS_OPTIONS_CHANGED);
  ASSERT_NE(parser->getArgumentList("b", 0), nullptr);
  EXPECT_EQ(parser->getArgumentList("b", 0)->values[0]->intValue, 2);
  EXPECT_GT(parser->getArgumentList("a", 0)->values[0]->getPosition(), first);

  // A refused duplicate registration keeps the first and still re-parses.
  EXPECT_FALSE(parser->addArgument("a", "again", 0, hx::cLArgString()));
  EXPECT_EQ(parser->getState() & commandLineInterface::PS_PARSED, 0);
  ASSERT_NE(parser->getArgumentList("a", 0), nullptr);
  EXPECT_EQ(parser->getArgumentList("a", 0)->values[0]->getType(), 1);
  EXPECT_EQ(parser->getState(), commandLineInterface::PS_PARSED);
}

TEST(commandLineInterface, RegistrationIndentsTheHelpAndSkipsMarkers)
{
  commandLineInterface parser(std::vector<std::string>{});
  const auto& marker = commandLineInterface::gDefaultArg;
  EXPECT_TRUE(parser.addArgument("t", "line one\nline two", 0, marker, hx::cLArgInteger(1), marker,
                                 hx::cLArgString("s")));
  EXPECT_TRUE(parser.addArgument("nohelp", nullptr, 0));
  parser.push_back("-t");
  const hx::CL_CLUSTER* t = parser.getArgumentList("t", 0);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->help, "    line one\n    line two");
  ASSERT_EQ(t->templates.size(), 2u);
  EXPECT_EQ(t->templates[0]->getType(), 1);
  EXPECT_EQ(t->templates[1]->getType(), 3);
  EXPECT_EQ(t->depth, 0);
  EXPECT_EQ(parser.pushBackDefaultArgumentList("nohelp")->help, "    ");
  EXPECT_EQ(parser.pushBackDefaultArgumentList("nobody"), nullptr);

  const auto names = parser.getRegisteredNames();
  const std::vector<std::string> expected = {"I", "H", "V", "echo", "t", "nohelp"};
  EXPECT_EQ(names, expected);
}

TEST(commandLineInterface, DefaultOccurrencesLastUntilTheNextParse)
{
  auto parser = parserOf({"--z", "9"});
  parser->addArgument("d", "d", 0, hx::cLArgInteger(3));
  parser->addArgument("z", "z", 0, hx::cLArgInteger());
  ASSERT_NE(parser->getArgumentList("z", 0), nullptr);
  hx::CL_CLUSTER* d = parser->pushBackDefaultArgumentList("d");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->values[0]->intValue, 3);
  EXPECT_NE(parser->getArgumentList("d", 0), nullptr);
  parser->push_back("--y");
  EXPECT_EQ(parser->getArgumentList("d", 0), nullptr);
}

TEST(commandLineInterface, WordInputs)
{
  const char* argv[] = {"prog", "--a", "b"};
  commandLineInterface fromVector(3, argv);
  EXPECT_EQ(fromVector.getWords(), (std::vector<std::string>{"--a", "b"}));
  EXPECT_EQ(fromVector.getDepth(), 0);
  fromVector.init(std::vector<std::string>{});
  EXPECT_EQ(fromVector.getWords().size(), 2u);
  fromVector.init(std::vector<std::string>{"p", "x"});
  EXPECT_EQ(fromVector.getWords(), (std::vector<std::string>{"x"}));
  fromVector.clear();
  EXPECT_TRUE(fromVector.getWords().empty());

  commandLineInterface fromText("--a 1, --b (2); --c=3");
  EXPECT_EQ(fromText.getWords(), (std::vector<std::string>{"--a", "1", "--b", "2", "--c=3"}));
  EXPECT_EQ(fromText.getState() & commandLineInterface::PS_WORDS_CHANGED, commandLineInterface::PS_WORDS_CHANGED);
}

TEST(commandLineInterface, SetStateKeepsOrReplaces)
{
  commandLineInterface parser(std::vector<std::string>{});
  parser.parseArguments(false);
  parser.SetState(commandLineInterface::PS_OPTIONS_CHANGED);
  EXPECT_EQ(parser.getState(), commandLineInterface::PS_OPTIONS_CHANGED);
  parser.SetState(commandLineInterface::PS_WORDS_CHANGED);
  EXPECT_EQ(parser.getState(), commandLineInterface::PS_OPTIONS_CHANGED | commandLineInterface::PS_WORDS_CHANGED);
  parser.SetState(commandLineInterface::PS_PARSED | commandLineInterface::PS_WORDS_CHANGED);
  EXPECT_EQ(parser.getState(), commandLineInterface::PS_PARSED | commandLineInterface::PS_WORDS_CHANGED);
}

TEST(commandLineInterface, ACopyAnswersAsTheOriginalAfterALateRegistration)
{
  auto parser = parserOf({"--a", "1", "--b", "2"});
  parser->addArgument("a", "a", 0, hx::cLArgInteger());
  ASSERT_NE(parser->getArgumentList("a", 0), nullptr);
  ASSERT_EQ(parser->getState(), commandLineInterface::PS_PARSED);

  commandLineInterface copy(*parser);
  parser.reset();
  ASSERT_NE(copy.getArgumentList("a", 0), nullptr);
  copy.addArgument("b", "b", 0, hx::cLArgInteger());
  ASSERT_NE(copy.getArgumentList("a", 0), nullptr);
  EXPECT_EQ(copy.getArgumentList("a", 0)->values[0]->intValue, 1);
  ASSERT_NE(copy.getArgumentList("b", 0), nullptr);
  EXPECT_EQ(copy.getArgumentList("b", 0)->values[0]->intValue, 2);

  commandLineInterface assigned(std::vector<std::string>{});
  assigned = copy;
  assigned.addArgument("c", "c", 0);
  ASSERT_NE(assigned.getArgumentList("b", 0), nullptr);
}

TEST(commandLineInterface, ChildrenInheritRegistrationsAndDepth)
{
  commandLineInterface parent(std::vector<std::string>{}, nullptr, true);
  parent.addArgument("own", "own", 0);
  commandLineInterface child(std::vector<std::string>{"", "--own"}, &parent, false);
  EXPECT_EQ(child.getDepth(), 1);
  EXPECT_TRUE(child.getKeepFlag());
  EXPECT_EQ(child.getRegisteredNames(), parent.getRegisteredNames());
  const hx::CL_CLUSTER* own = child.getArgumentList("own", 0);
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(own->depth, 1);
}

void nestBeyondTheLimit()
{
  norvale::testing::LogCapture log;
  hx::log_detail::setLineSink([](int, const std::string& line) { std::fputs(line.c_str(), stderr); });
  std::vector<std::unique_ptr<commandLineInterface>> chain;
  chain.push_back(std::make_unique<commandLineInterface>(std::vector<std::string>{}));
  for (int i = 0; i < 40; ++i)
    chain.push_back(std::make_unique<commandLineInterface>(std::vector<std::string>{}, chain.back().get()));
}

TEST(commandLineInterfaceDeathTest, NestingDeeperThan32EndsTheProcess)
{
  commandLineInterface root(std::vector<std::string>{});
  commandLineInterface* parent = &root;
  std::vector<std::unique_ptr<commandLineInterface>> chain;
  for (int i = 0; i < 32; ++i) {
    chain.push_back(std::make_unique<commandLineInterface>(std::vector<std::string>{}, parent));
    parent = chain.back().get();
  }
  EXPECT_EQ(parent->getDepth(), 32);
  EXPECT_EXIT(nestBeyondTheLimit(), ::testing::ExitedWithCode(1),
              "cmd parser error: there is a nested include structure, higher than 32, exit");
}

}  // namespace
