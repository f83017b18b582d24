#include "threading/ProcessList.h"

#include "ProcessTestSupport.h"
#include "log/FullLog.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

using namespace hx::threading;
using hx::threading::testing::argumentOptions;
using hx::threading::testing::eventually;
using hx::threading::testing::SleepingChild;
using norvale::testing::LogCapture;

std::string ownCommandName()
{
  std::ifstream file("/proc/self/comm");
  std::string name;
  std::getline(file, name);
  return name;
}

bool contains(const ProcessRelations& relations, long pid, const std::string& name)
{
  return std::find(relations.begin(), relations.end(), std::make_pair(pid, name)) != relations.end();
}

TEST(ProcessList, FindsASpawnedProcessByIdAndName)
{
  SleepingChild child;
  ASSERT_TRUE(child.started());

  ProcessList one;
  EXPECT_TRUE(GetProcessList(one, child.pid()));
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one.begin()->mProcessId, child.pid());
  EXPECT_STREQ(one.begin()->mFileName, "sleep");
  EXPECT_EQ(one.begin()->mParentId, ::getpid());
  EXPECT_EQ(one.begin()->mTopLevelWindows, 1);

  ProcessList all;
  EXPECT_TRUE(GetProcessList(all, -1));
  const auto found = all.find(ProcessInfo(child.pid(), -1, "", ""));
  ASSERT_NE(found, all.end());
  EXPECT_STREQ(found->mFileName, "sleep");
  EXPECT_NE(all.find(ProcessInfo(::getpid(), -1, "", "")), all.end());
}

TEST(ProcessList, AFilterWithoutAProcessAddsNothingToWhatIsThere)
{
  ProcessList list;
  list.insert(ProcessInfo(7, -1, "kept", ""));
  EXPECT_TRUE(GetProcessList(list, 999999999));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_STREQ(list.begin()->mFileName, "kept");
}

TEST(ProcessList, TheCurrentUsersListNamesItsApplications)
{
  ProcessList list;
  GetProcessListOfCurrentUser(list, ::getpid());
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list.begin()->mFileName, ownCommandName());
  EXPECT_EQ(list.begin()->mAppName, ownCommandName());

  ProcessList alternative;
  GetProcessListAlternative(alternative, ::getpid());
  ASSERT_EQ(alternative.size(), 1u);
  EXPECT_EQ(alternative.begin()->mFileName, ownCommandName());
}

TEST(ProcessList, CommandOfAnUnknownIdIsLoggedAndFails)
{
  std::string command = "unchanged";
  EXPECT_EQ(GetProcessCommand(::getpid(), command), hx::NoError);
  EXPECT_EQ(command, ownCommandName());

  LogCapture log;
  command = "unchanged";
  EXPECT_EQ(GetProcessCommand(999999999, command), hx::sl_GeneralException);
  EXPECT_EQ(command, "unchanged");
  const auto lines = log.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].level, hx::LogError);
  EXPECT_NE(lines[0].text.find("Error getting command for PID 999999999"), std::string::npos);
}

TEST(ProcessList, ParentsRunFromTheProcessItselfUpwards)
{
  ProcessRelations parents;
  getParents(parents, ::getpid());
  ASSERT_GE(parents.size(), 2u);
  EXPECT_EQ(parents[0], std::make_pair(static_cast<long>(::getpid()), ownCommandName()));
  EXPECT_EQ(parents[1].first, ::getppid());

  for (long id : {-1L, 999999999L}) {
    ProcessRelations none;
    getParents(none, id);
    EXPECT_TRUE(none.empty()) << id;
  }
}

TEST(ProcessList, ChildrenComeDepthFirst)
{
  Process shell;
  ASSERT_EQ(shell.executeProcess(argumentOptions({"/bin/sh", "-c", "/bin/sleep 30 & wait"})), hx::NoError);
  ProcessRelations children;
  ASSERT_TRUE(eventually([&] {
    children.clear();
    getChildren(children, ::getpid());
    return children.size() >= 2 && children[1].second == "sleep";
  })) << children.size();
  EXPECT_EQ(children[0], std::make_pair(shell.getProcessId(), std::string("sh")));
  EXPECT_TRUE(contains(children, children[1].first, "sleep"));

  ProcessRelations grandChildren;
  getChildren(grandChildren, shell.getProcessId());
  ASSERT_EQ(grandChildren.size(), 1u);
  EXPECT_EQ(grandChildren[0].second, "sleep");

  Process sleeper(children[1].first);
  sleeper.terminate();
  shell.wait(true);
}

TEST(ProcessList, PrintsEntriesAndListsLineByLine)
{
  ProcessInfo entry(42, 1, "sleep", "Sleeper");
  std::ostringstream one;
  one << entry;
  EXPECT_EQ(one.str(), "process: 42, appName: Sleeper, title: \"\", file name: \"sleep\", has 1 top level windows.");

  ProcessList list{ProcessInfo(9, -1, "b", ""), ProcessInfo(3, -1, "a", "")};
  std::ostringstream lines;
  lines << list;
  EXPECT_EQ(lines.str(),
            "  process: 3, appName: , title: \"\", file name: \"a\", has 1 top level windows.\n"
            "  process: 9, appName: , title: \"\", file name: \"b\", has 1 top level windows.\n");
}

TEST(ProcessList, LongNamesAreCutToTheirField)
{
  const ProcessInfo entry(1, -1, std::string(400, 'n'), "");
  EXPECT_EQ(std::string(entry.mFileName).size(), ProcessInfo::kNameSize - 1);
}

}  // namespace
