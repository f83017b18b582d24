#include "command_line/CommandList.h"

#include "command_line/commandLineInterface.h"

#include <gtest/gtest.h>

namespace {

using Command = hx::CommandList::Command;

hx::CommandList listOf(std::initializer_list<Command> commands)
{
  hx::CommandList list;
  for (const Command& c : commands) list.add(c.first, c.second);
  return list;
}

TEST(CommandList, RendersAsCommandLine)
{
  const struct {
    hx::CommandList list;
    const char* line;
  } cases[] = {
      {listOf({{"I", {"my file.txt"}}, {"enableLog", {"3"}}}), " -I \"my file.txt\" --enableLog 3"},
      {listOf({{"", {"a"}}, {"xy", {"1"}}}), " a --xy 1"},
      {listOf({{"", {"a"}}, {"x", {"1"}}}), " a -x 1"},
      {listOf({}), " "},
      {listOf({{"p", {" edge "}}}), " -p  edge"},
      {listOf({{"q", {"'a b'", ""}}}), " -q \"a b\""},
      {listOf({{"long", {}}, {"s", {}}}), " --long -s"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.list.getAsCmdLine(), c.line) << c.line;
}

TEST(CommandList, EditsByName)
{
  hx::CommandList list = listOf({{"H", {}},
                                 {"keep", {"1"}},
                                 {"echo", {}},
                                 {"I", {"f"}},
                                 {"H", {}},
                                 {"V", {}},
                                 {"echo", {}},
                                 {"other", {}}});
  EXPECT_TRUE(list.has("echo"));
  EXPECT_FALSE(list.has("ech"));
  list.eraseBuildInCommands();
  EXPECT_EQ(list.commands(), (std::vector<Command>{{"keep", {"1"}}, {"other", {}}}));
  list.erase("keep");
  EXPECT_EQ(list.getAsCmdLine(), " --other");
}

TEST(CommandList, TakesTheParsersCommands)
{
  hx::commandLineInterface parser(std::vector<std::string>{"p", "-I", "nothing.txt", "--xy", "1 2", "-ab"});
  hx::CommandList list;
  list.init(parser);
  EXPECT_EQ(list.commands(),
            (std::vector<Command>{{"I", {"nothing.txt"}}, {"xy", {"1 2"}}, {"a", {}}, {"b", {}}}));
  list.eraseBuildInCommands();
  EXPECT_EQ(list.getAsCmdLine(), " --xy \"1 2\" -a -b");
}

}  // namespace
