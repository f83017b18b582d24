#include "command_line/OptionQueries.h"

#include "command_line/cLArgString.h"
#include "command_line/commandLineInterface.h"
#include "io/unix/ModuleSource.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

using hx::commandLineInterface;
using Words = std::vector<std::string>;

TEST(OptionQueries, RegisterOnTheFlyAndRead)
{
  commandLineInterface parser(
      Words{"p", "--flag", "--n", "7", "--bare", "--s", "a", "--s", "b", "--k", "a", "--k", "b", "--bad", "x1"});
  // Registered beforehand without CL_KEEP_LAST: both occurrences stay.
  parser.addArgument("s", "s", 0, hx::cLArgString(""));
  EXPECT_TRUE(hx::hasOption(parser, "flag"));
  EXPECT_FALSE(hx::hasOption(parser, "absent"));
  EXPECT_EQ(hx::getOptionInt(parser, "n", 99), 7);
  EXPECT_EQ(hx::getOptionInt(parser, "bare", 99), -1);  // the template's default, not the caller's
  EXPECT_EQ(hx::getOptionInt(parser, "none", 99), 99);
  EXPECT_EQ(hx::getFirstOptionString(parser, "s", "d"), "a");
  EXPECT_EQ(hx::getLastOptionString(parser, "s", "d"), "b");
  EXPECT_TRUE(hx::hasOptionString(parser, "s"));
  // Registered on the fly, an option keeps its last occurrence only.
  EXPECT_EQ(hx::getFirstOptionString(parser, "k", "d"), "b");
  EXPECT_EQ(hx::getLastOptionString(parser, "k", "d"), "b");
  EXPECT_EQ(hx::getFirstOptionString(parser, "missing", nullptr), "");
  EXPECT_EQ(hx::getLastOptionString(parser, "missing", std::string("dflt")), "dflt");

  norvale::testing::LogCapture log;
  EXPECT_EQ(hx::getOptionInt(parser, "bad", 5), 5);  // a refused word counts as not given
  EXPECT_FALSE(log.linesWith("in the parameters of \"bad\"").empty());

  const hx::CL_CLUSTER* n = parser.getArgumentList("n", 0);
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->help, "    n");
  EXPECT_EQ(n->options, hx::CL_KEEP_LAST);
}

// Runs in a process of its own, as the process-wide parser lives for the
// whole process.
void processWideParserIsGivenContentOnce()
{
  if (commandLineInterface::globalInstancePtr(nullptr, nullptr, 0, nullptr) != nullptr) std::exit(2);
  if (hx::hasOption("x") || hx::getOptionInt("x", 3) != 3 || hx::getFirstOptionString("x", "d") != "d")
    std::exit(3);

  commandLineInterface startUp(Words{"p", "--flag", "--x", "5", "--name", "v"});
  commandLineInterface* global = commandLineInterface::globalInstance(startUp);
  if (!global || global != commandLineInterface::globalInstancePtr(nullptr, nullptr, 0, nullptr)) std::exit(4);
  if (!global->getKeepFlag() && startUp.getKeepFlag()) std::exit(5);
  if (!hx::hasOption("flag") || hx::getOptionInt("x", 3) != 5) std::exit(6);
  if (hx::getFirstOptionString("name", "") != "v" || hx::getLastOptionString("name", nullptr) != "v") std::exit(7);

  const char* argv[] = {"prog", "--y", "1"};
  if (commandLineInterface::globalInstance(nullptr, 3, argv) != global) std::exit(8);
  if (hx::hasOption("flag") || hx::getOptionInt("y", 0) != 1) std::exit(9);
  commandLineInterface::globalInstance("--z 2", 0, nullptr);
  if (hx::getOptionInt("z", 0) != 2) std::exit(10);
  std::exit(0);
}

TEST(OptionQueriesDeathTest, ProcessWideParser)
{
  ::testing::FLAGS_gtest_death_test_style = "threadsafe";
  EXPECT_EXIT(processWideParserIsGivenContentOnce(), ::testing::ExitedWithCode(0), "");
}

TEST(OptionQueries, ThreadsQueryingAndRegisteringShareOneParser)
{
  Words words{"p"};
  for (int i = 0; i < 8; ++i) {
    words.push_back("--opt" + std::to_string(i));
    words.push_back(std::to_string(i * 10));
  }
  commandLineInterface parser(words);
  std::vector<std::thread> threads;
  std::atomic<int> wrong{0};
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      // Every query of a new name re-parses while the others read.
      for (int round = 0; round < 50; ++round) {
        const int i = (t + round) % 8;
        if (hx::getOptionInt(parser, "opt" + std::to_string(i), -7) != i * 10) ++wrong;
        if (hx::hasOption(parser, "absent" + std::to_string(t * 100 + round))) ++wrong;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong, 0);
}

TEST(OptionQueries, IdentifierFromTheBundleName)
{
  const struct {
    const char* path;
    const char* id;
  } cases[] = {
      {"/Applications/Tool.c.12345.app/Contents/MacOS/client", "12345"},
      {"/Applications/Tool.C.7.x.c.8.app/Contents/MacOS/client", "8"},
      {"/Applications/Tool.app/Contents/MacOS/client", ""},
      {"/Applications/Tool.c.app/Contents/MacOS/client", "app"},
      {"/Applications/Tool.cc.1.app/Contents/MacOS/client", ""},
      {"a/b/c", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(hx::extractIDFromExecutablePath(c.path), c.id) << c.path;

  // The test executable lives in no bundle with an identifier.
  commandLineInterface parser(Words{});
  EXPECT_EQ(hx::extractIDFromPath(), nullptr);
  EXPECT_EQ(hx::getIDFromBundleName(parser, "bundleId", "dflt"), "dflt");
  EXPECT_TRUE(parser.hasArgument("bundleId"));

  struct InBundle : hx::platform::ModuleSource {
    std::string executablePath() override { return "/Applications/Tool.c.12345.app/Contents/MacOS/client"; }
  } inBundle;
  hx::platform::ModuleSource* previous = hx::platform::setModuleSource(&inBundle);
  char* id = hx::extractIDFromPath();
  ASSERT_NE(id, nullptr);
  EXPECT_STREQ(id, "12345");
  std::free(id);
  EXPECT_EQ(hx::getIDFromBundleName(parser, "bundleId", "dflt"), "12345");
  hx::platform::setModuleSource(previous);
}

TEST(OptionQueries, CharacterClasses)
{
  EXPECT_TRUE(hx::isOneOf('\0', "abc"));
  EXPECT_TRUE(hx::isOneOf('\0', ""));
  EXPECT_TRUE(hx::isOneOf('b', "abc"));
  EXPECT_FALSE(hx::isOneOf('d', "abc"));
  EXPECT_FALSE(hx::isOneOf('d', nullptr));
  for (char c : {' ', '\t', '\0'}) EXPECT_TRUE(hx::isWhiteSpace(c)) << int(c);
  for (char c : {'\n', '\r', 'x'}) EXPECT_FALSE(hx::isWhiteSpace(c)) << int(c);
}

}  // namespace
