// The remote host's start script that the build makes, with its client
// replaced by a stand-in that runs until it is ended (a copy of yes under
// the test's folder): with "-restart" it ends the running instances of
// that executable and starts a new one; other programs go on; without the
// argument it refuses.
#include "TestFolders.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <fcntl.h>
#include <limits.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;

std::string exeOf(pid_t pid)
{
  char target[PATH_MAX];
  const ssize_t got = ::readlink(("/proc/" + std::to_string(pid) + "/exe").c_str(), target, sizeof target);
  return got > 0 ? std::string(target, static_cast<std::size_t>(got)) : std::string();
}

// A process's status line, or "" once it has ended. Read with plain read():
// a process that ends between open and read answers ESRCH, which a stream
// would throw as an exception.
std::string statOf(const std::string& pid)
{
  const int fd = ::open(("/proc/" + pid + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::string();
  char buffer[1024];
  const ssize_t got = ::read(fd, buffer, sizeof buffer);
  ::close(fd);
  return got > 0 ? std::string(buffer, static_cast<std::size_t>(got)) : std::string();
}

// The running processes of that executable.
std::vector<pid_t> instancesOf(const std::string& executable)
{
  std::vector<pid_t> found;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t pid = static_cast<pid_t>(std::stol(name));
    const std::string text = statOf(name);
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos || close + 2 >= text.size() || text[close + 2] == 'Z') continue;
    if (exeOf(pid) == executable) found.push_back(pid);
  }
  return found;
}

// The program of the first word with the others as its arguments, started
// with its output going nowhere (the stand-in writes without end, also when
// it runs through a user switch). posix_spawn returns once the child runs
// the program.
pid_t start(std::vector<std::string> words)
{
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int failed = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  ::posix_spawn_file_actions_destroy(&actions);
  return failed == 0 ? pid : -1;
}

int runScript(std::string script, const std::vector<std::string>& arguments)
{
  std::vector<std::string> words{script};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (::posix_spawn(&pid, script.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class StartRemoteHostScript : public ::testing::Test {
protected:
  void SetUp() override
  {
    const std::string folder = norvale::testing::testFolder();
    mClient = folder + "/client";
    mOther = folder + "/other";
    for (const std::string& copy : {mClient, mOther}) {
      fs::copy_file("/usr/bin/yes", copy);
      fs::permissions(copy, fs::perms::owner_all);
    }
    // The build's script with the stand-in as its client.
    std::ifstream in(START_REMOTE_HOST_SCRIPT);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t from = text.find("client='");
    ASSERT_NE(from, std::string::npos);
    const std::size_t to = text.find('\'', from + 8);
    text.replace(from, to + 1 - from, "client='" + mClient + "'");
    mScript = folder + "/startRemoteHost";
    std::ofstream(mScript) << text;
    fs::permissions(mScript, fs::perms::owner_all);
  }
  void TearDown() override
  {
    for (const std::string& executable : {mClient, mOther})
      for (pid_t pid : instancesOf(executable)) ::kill(pid, SIGKILL);
    for (pid_t pid : mChildren) ::waitpid(pid, nullptr, 0);
  }

  std::string mClient, mOther, mScript;
  std::vector<pid_t> mChildren;
};

TEST_F(StartRemoteHostScript, TheRestartEndsTheRunningRemoteHostAndStartsANewOneOtherProgramsGoOn)
{
  const pid_t old = start({mClient});
  const pid_t other = start({mOther});
  mChildren = {old, other};
  ASSERT_GT(old, 0);
  ASSERT_GT(other, 0);
  ASSERT_EQ(instancesOf(mClient), std::vector<pid_t>{old});

  EXPECT_EQ(runScript(mScript, {"-restart"}), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(old, &status, 0), old);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
  mChildren = {other};
  const std::vector<pid_t> now = instancesOf(mClient);
  ASSERT_EQ(now.size(), 1u) << "one new remote host runs";
  EXPECT_NE(now.front(), old);
  EXPECT_EQ(::getsid(now.front()), now.front()) << "in a session of its own";
  EXPECT_EQ(instancesOf(mOther), std::vector<pid_t>{other});
}

TEST_F(StartRemoteHostScript, WithoutTheRestartArgumentItRefusesAndStartsNothing)
{
  EXPECT_EQ(runScript(mScript, {}), 2);
  EXPECT_EQ(runScript(mScript, {"-restart", "more"}), 2);
  EXPECT_TRUE(instancesOf(mClient).empty());
}

// Run through the administrator start, the script runs as root for the user
// who asked (pkexec names them in PKEXEC_UID): it ends that user's remote
// host and starts the new one as that user, while root's own instance of
// the executable goes on.
TEST_F(StartRemoteHostScript, AsRootForAUserItEndsAndStartsOnlyThatUsersRemoteHost)
{
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run processes of another user";
  // A user of the test's own, without an account, who may pass the test's
  // folders and run the stand-in.
  const uid_t user = 3000000000u + static_cast<uid_t>(::getpid() % 100000);
  const fs::path folder = norvale::testing::testFolder();
  for (const fs::path& dir : {folder.parent_path(), folder})
    fs::permissions(dir, fs::perms::others_exec, fs::perm_options::add);
  fs::permissions(mClient, fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);

  const pid_t rootsOwn = start({mClient});
  const pid_t theUsers = start(
      {"/usr/bin/setpriv", "--reuid=" + std::to_string(user), "--regid=65534", "--clear-groups", mClient});
  mChildren = {rootsOwn, theUsers};
  ASSERT_GT(rootsOwn, 0);
  ASSERT_GT(theUsers, 0);
  const auto runs = [this](pid_t pid) {
    for (pid_t running : instancesOf(mClient))
      if (running == pid) return true;
    return false;
  };
  const auto uidOf = [](pid_t pid) -> long {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
      if (line.rfind("Uid:", 0) == 0) return std::stol(line.substr(4));
    return -1;
  };
  // setpriv becomes the stand-in once it has changed its user.
  for (int wait = 0; wait < 1000 && !runs(theUsers); ++wait)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(runs(theUsers));
  ASSERT_TRUE(runs(rootsOwn));
  ASSERT_EQ(uidOf(theUsers), static_cast<long>(user));

  ::setenv("PKEXEC_UID", std::to_string(user).c_str(), 1);
  const int status = runScript(mScript, {"-restart"});
  ::unsetenv("PKEXEC_UID");
  EXPECT_EQ(status, 0);
  ASSERT_TRUE(runs(rootsOwn)) << "root's own instance goes on";
  int ended = 0;
  ASSERT_EQ(::waitpid(theUsers, &ended, 0), theUsers);
  EXPECT_TRUE(WIFSIGNALED(ended) && WTERMSIG(ended) == SIGTERM);
  mChildren = {rootsOwn};
  const std::vector<pid_t> now = instancesOf(mClient);
  ASSERT_EQ(now.size(), 2u) << "root's instance and the user's new remote host";
  const pid_t fresh = now[0] == rootsOwn ? now[1] : now[0];
  EXPECT_NE(fresh, theUsers);
  EXPECT_EQ(uidOf(fresh), static_cast<long>(user)) << "the new remote host runs as the user";
  EXPECT_EQ(::getsid(fresh), fresh) << "in a session of its own";
}

}  // namespace
