#include "ProductEnums.h"

#include "TextConversion.h"
#include "command_line/cLArgEnum.h"
#include "command_line/commandLineInterface.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

namespace {

using namespace norvale;

TEST(ProductEnums, PrintByName)
{
  EXPECT_EQ(hx::toString(AsClient), "AsClient");
  EXPECT_EQ(hx::toString(static_cast<TiremStartMode>(AsClient | AsService)), "unknown TiremStartMode id (136)");
  EXPECT_EQ(hx::toString(FromInternet), "FromInternet");
  EXPECT_EQ(hx::toString(static_cast<UsageMode>(9)), "unknown UsageMode id (9)");
  EXPECT_EQ(hx::toString(STARTED_BY_USER_AS_INTERACTIVE), "STARTED_BY_USER_AS_INTERACTIVE");
  EXPECT_EQ(hx::toString(static_cast<PrivilegeOfProcess>(7)), "unknown PrivilegeOfProcess id (7)");
  EXPECT_EQ(hx::toString(static_cast<PrivilegeOfProcess>(-1)), "unknown PrivilegeOfProcess id (-1)");
  EXPECT_EQ(DefaultStartMode, AsApplication);
}

TEST(ProductEnums, ParseByExactName)
{
  TiremStartMode mode = AsHost;
  std::istringstream lower("asclient");
  lower >> mode;
  EXPECT_TRUE(lower.fail());
  EXPECT_EQ(mode, AsHost);
  std::istringstream runAs("AsRunAs rest");
  runAs >> mode;
  EXPECT_FALSE(runAs.fail());
  EXPECT_EQ(mode, 0x10000);

  UsageMode usage = FromMemStick;
  std::istringstream empty("");
  empty >> usage;
  EXPECT_TRUE(empty.fail());
  EXPECT_EQ(usage, FromMemStick);
}

template <typename E>
void expectRoundTrip(const hx::EnumNameTable& table, std::size_t rows)
{
  EXPECT_EQ(table.size(), rows);
  for (const auto& [value, name] : table) {
    E parsed{};
    std::istringstream in(name);
    in >> parsed;
    EXPECT_FALSE(in.fail()) << name;
    EXPECT_EQ(static_cast<int>(parsed), value) << name;
    EXPECT_EQ(hx::toString(parsed), name);
  }
}

TEST(ProductEnums, EveryNameParsesBack)
{
  expectRoundTrip<TiremStartMode>(TiremStartMode2String, 15);
  expectRoundTrip<UsageMode>(UsageMode2String, 4);
  expectRoundTrip<PrivilegeOfProcess>(PrivilegesOfProcess2String, 7);
  for (const auto& [value, name] : TiremStartMode2String) EXPECT_EQ(value & (value - 1), 0) << name;
}

TEST(ProductEnums, RemoteHostPrivilege)
{
  for (const auto& [value, name] : PrivilegesOfProcess2String) {
    const bool byService = value == STARTED_BY_SERVICE_AS_INTERACTIVE || value == STARTED_BY_SERVICE_AS_NON_INTERACTIVE;
    EXPECT_EQ(hasRemoteHostPrivilege(static_cast<PrivilegeOfProcess>(value)), byService) << name;
  }
}

// The start mode option as the start-up registers it, from the name table.
TiremStartMode startModeOf(const std::string& commandLine)
{
  hx::commandLineInterface parser(commandLine);
  hx::cLArgEnum mode(DefaultStartMode, nullptr, -1);
  for (const auto& [value, name] : TiremStartMode2String) mode.addEnum(name.c_str(), value);
  parser.addArgument(START_MODE, "start mode", hx::CL_KEEP_LAST, mode);
  const hx::CL_CLUSTER* given = parser.getArgumentList(START_MODE, 0);
  return given ? static_cast<TiremStartMode>(given->values[0]->intValue) : DefaultStartMode;
}

// Run in processes of their own: they give the process-wide command line content.
void startArgumentWithoutLogging()
{
  const char* argv[] = {"client", "--other", "1"};
  hx::commandLineInterface::globalInstance(nullptr, 3, argv);
  const std::string tail = CreateStartArgument(AsPsExec, "--finish IfCmdFinishes");
  if (tail != " --StartMode AsPsExec --finish IfCmdFinishes") std::exit(2);
  if (startModeOf(tail) != AsPsExec) std::exit(3);
  std::exit(0);
}

void startArgumentHandsOnLogging()
{
  const char* argv[] = {"client", "--enableLog", "6", "4", "--suppressAssert"};
  hx::commandLineInterface::globalInstance(nullptr, 5, argv);
  const std::string root = std::getenv("NORVALE_ROOT");
  const std::string expected = " --StartMode AsClient x --suppressAssert --enableLog 6 4  --sessionLogPath \"" + root +
                               "/Users/Shared/norvale Software AG/tirem/Logging/\"";
  if (CreateStartArgument(AsClient, "x") != expected) std::exit(2);

  const char* withFile[] = {"client", "--enableLog", "2", "32", "/var/tmp/logs/my.txt"};
  hx::commandLineInterface::globalInstance(nullptr, 5, withFile);
  if (CreateStartArgument(AsHost, "") != " --StartMode AsHost  --enableLog 2 32  --sessionLogPath \"/var/tmp/logs/\"")
    std::exit(3);
  std::exit(0);
}

TEST(ProductEnumsDeathTest, StartArgumentsArePassedOnAsOptions)
{
  ::testing::FLAGS_gtest_death_test_style = "threadsafe";
  EXPECT_EXIT(startArgumentWithoutLogging(), ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(startArgumentHandsOnLogging(), ::testing::ExitedWithCode(0), "");
}

TEST(ProductEnums, StartModeOptionReadsNamesAndNumbers)
{
  EXPECT_EQ(startModeOf("--StartMode AsServiceRestarter"), AsServiceRestarter);
  EXPECT_EQ(startModeOf("--StartMode 8"), AsClient);
  EXPECT_EQ(startModeOf("--StartMode asclient"), DefaultStartMode);
  EXPECT_EQ(startModeOf(""), DefaultStartMode);
}

}  // namespace
