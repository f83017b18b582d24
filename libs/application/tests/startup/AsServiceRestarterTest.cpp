// The service restarter's ending of running remote hosts, against real
// processes: instances of this very executable named "client" (forked
// children renamed so, one with a child of its own), copies of sleep named
// "client" and "Client", an instance of another user (nobody), and the
// caller itself renamed "client". Runs as root, as the restarter does
// (another user's process is then one it could kill).
#include "startup/Templates/AsServiceRestarter.h"

#include "TestFolders.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using application::controller::AsServiceRestarter;

constexpr uid_t cNobody = 65534;

// 'R', 'S', 'Z', ... of /proc/<pid>/stat; 0 when the process is gone.
char stateOf(pid_t pid)
{
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const std::size_t close = text.rfind(')');
  return close == std::string::npos || close + 2 >= text.size() ? 0 : text[close + 2];
}

bool runs(pid_t pid)
{
  const char state = stateOf(pid);
  return state != 0 && state != 'Z' && state != 'X';
}

bool endsSoon(pid_t pid)
{
  for (int i = 0; i < 200 && runs(pid); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return !runs(pid);
}

// The program at `path` with one argument, running.
pid_t spawn(std::string path, std::string argument)
{
  char* argv[] = {path.data(), argument.data(), nullptr};
  pid_t pid = -1;
  return ::posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, environ) == 0 ? pid : -1;
}

// A forked copy of this process named "client", running as `uid`, that
// waits for its end; with `sleeper` it first starts a sleep as its child.
// Once it is all that, it writes the sleep's pid (0 without one) to
// `report`.
pid_t instance(uid_t uid, bool sleeper, int report)
{
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  ::prctl(PR_SET_NAME, "client", 0, 0, 0);
  pid_t child = 0;
  if (sleeper) {
    child = ::fork();
    if (child == 0) {
      ::execl("/bin/sleep", "sleep", "30", static_cast<char*>(nullptr));
      ::_exit(127);
    }
  }
  if (uid != ::getuid() && (::setresgid(cNobody, cNobody, cNobody) != 0 || ::setresuid(uid, uid, uid) != 0))
    ::_exit(126);
  (void)!::write(report, &child, sizeof child);
  for (;;) ::pause();
}

// What an instance reported once it was ready; -1 when it failed.
pid_t readyReport(int from)
{
  pid_t reported = -1;
  return ::read(from, &reported, sizeof reported) == static_cast<ssize_t>(sizeof reported) ? reported : -1;
}

// The program `pid` runs, once it has started it (at most 2 s).
bool runsProgram(pid_t pid, const std::string& path)
{
  for (int i = 0; i < 200; ++i) {
    std::error_code gone;
    if (std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", gone) == path) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

class RestarterKill : public ::testing::Test {
protected:
  void SetUp() override
  {
    if (::getuid() != 0) GTEST_SKIP() << "another user's process needs root to be started";
    ::prctl(PR_GET_NAME, mOwnName, 0, 0, 0);
  }
  void TearDown() override
  {
    ::prctl(PR_SET_NAME, mOwnName, 0, 0, 0);
    for (pid_t pid : mStarted)
      if (pid > 0) ::kill(pid, SIGKILL);
    for (pid_t pid : mChildren)
      if (pid > 0) ::waitpid(pid, nullptr, 0);
  }
  pid_t child(pid_t pid)
  {
    mStarted.push_back(pid);
    mChildren.push_back(pid);
    return pid;
  }
  // A copy of sleep under `name` in the test's folder, running.
  pid_t sleepCopy(const std::string& name)
  {
    const std::string path = norvale::testing::testFolder() + "/" + name;
    std::filesystem::copy_file("/bin/sleep", path);
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return child(spawn(path, "30"));
  }

  char mOwnName[17] = {};
  std::vector<pid_t> mStarted, mChildren;
};

TEST_F(RestarterKill, OnlyThisUsersInstancesOfOurExecutableDieWithTheirDescendants)
{
  int pipeEnds[2];
  ASSERT_EQ(::pipe(pipeEnds), 0);
  const pid_t ours = child(instance(::getuid(), true, pipeEnds[1]));
  const pid_t grandchild = readyReport(pipeEnds[0]);
  mStarted.push_back(grandchild);
  const pid_t oursToo = child(instance(::getuid(), false, pipeEnds[1]));
  ASSERT_EQ(readyReport(pipeEnds[0]), 0);
  const pid_t othersInstance = child(instance(cNobody, false, pipeEnds[1]));
  ASSERT_EQ(readyReport(pipeEnds[0]), 0) << "the instance of another user";
  ::close(pipeEnds[0]);
  ::close(pipeEnds[1]);
  const pid_t lower = sleepCopy("client");
  const pid_t upper = sleepCopy("Client");
  for (pid_t pid : {ours, grandchild, oursToo, othersInstance, lower, upper}) ASSERT_GT(pid, 0);
  // Each has become what it stands for before the kill looks.
  ASSERT_TRUE(runsProgram(grandchild, std::filesystem::canonical("/bin/sleep")));
  for (const char* name : {"client", "Client"})
    ASSERT_TRUE(runsProgram(name[0] == 'c' ? lower : upper, norvale::testing::testFolder() + "/" + name));
  for (pid_t pid : {ours, grandchild, oursToo, othersInstance, lower, upper}) ASSERT_TRUE(runs(pid)) << pid;
  ::prctl(PR_SET_NAME, "client", 0, 0, 0);

  AsServiceRestarter restarter;
  EXPECT_EQ(restarter.terminateRunningRemoteHosts(), hx::NoError);

  EXPECT_TRUE(endsSoon(ours));
  EXPECT_TRUE(endsSoon(oursToo));
  EXPECT_TRUE(endsSoon(grandchild)) << "the descendant of a killed instance";
  int status = 0;
  ASSERT_EQ(::waitpid(ours, &status, 0), ours);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  for (pid_t pid : {othersInstance, lower, upper}) EXPECT_TRUE(runs(pid)) << pid;
  EXPECT_TRUE(runs(::getpid()));
}

TEST_F(RestarterKill, EndingTheDescendantsOfAChildlessProcessEndsNothing)
{
  const pid_t lonely = sleepCopy("client");
  ASSERT_GT(lonely, 0);
  AsServiceRestarter restarter;
  restarter.terminateChildren(lonely);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_TRUE(runs(lonely));
}

}  // namespace
