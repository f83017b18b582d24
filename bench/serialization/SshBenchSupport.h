#pragma once
// What the benchmarks of the SSH tunnel and the SSH network share: the sshd
// of the whole run with its folders, and the ssh master's command line (as
// SSHProcess builds it for the tunnel) started directly, without watchrun,
// and waited for in a blocking loop until its control socket is there.
#include "SshdFixture.h"

#include "delegate/FunctorBox.h"
#include "threading/CommandLineConstructor.h"
#include "threading/ManagedProcessBase.h"
#include "threading/ThreadObj.h"
#include "time/LayerTimer.h"
#include "unix/SSHProcess.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>

extern char** environ;

namespace sshbench {

using Clock = std::chrono::steady_clock;
constexpr unsigned cConnectLimitMs = 8000;
constexpr auto cWaitLimit = std::chrono::seconds(15);

// The server and the folders of the whole run: the server's under
// <root>/sshd, ssh's key, known-hosts and socket files under <root>/tmp
// ($TMPDIR), so that every ssh and watchrun of this run names <root>/tmp.
class Environment {
public:
  static Environment& get()
  {
    static Environment environment;
    return environment;
  }
  norvale::testing::Sshd* server() { return mServer && mServer->running() ? mServer.get() : nullptr; }
  const std::string& error() const { return mError; }
  const std::string& tmp() const { return mTmp; }

  // True once no ssh or watchrun of the run remains and the server serves no
  // connection any more (bounded wait).
  bool noneLeft()
  {
    const auto end = Clock::now() + cWaitLimit;
    while (Clock::now() < end) {
      if (norvale::testing::processesMentioning(mTmp).empty() &&
          (!server() || norvale::testing::descendantsOf(mServer->pid()).empty()))
        return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  ~Environment()
  {
    if (mServer) mServer->stop();
    mServer.reset();
    if (!mRoot.empty()) std::filesystem::remove_all(mRoot);
  }

private:
  Environment()
  {
    char pattern[] = "/tmp/norvale-bench-ssh-XXXXXX";
    if (!mkdtemp(pattern)) {
      mError = "cannot make a folder";
      return;
    }
    mRoot = pattern;
    mTmp = mRoot + "/tmp";
    std::filesystem::create_directories(mTmp);
    std::filesystem::create_directories(mRoot + "/sshd");
    setenv("TMPDIR", mTmp.c_str(), 1);
    const std::string watchrun = NORVALE_WATCHRUN_PATH;
    hx::threading::ManagedProcessBase::setWatchrunFolder(watchrun.substr(0, watchrun.rfind('/') + 1));
    // Ends a helper that ignores SIGTERM without waiting seconds.
    hx::threading::ManagedProcessBase::setKillGracePeriod(200);
    mServer = std::make_unique<norvale::testing::Sshd>(mRoot + "/sshd");
    if (!mServer->start()) mError = mServer->error();
  }

  std::string mRoot;
  std::string mTmp;
  std::string mError;
  std::unique_ptr<norvale::testing::Sshd> mServer;
};


// Starts the argument list of `process` (as SSHProcess builds it) directly;
// the child's id, or -1.
inline pid_t spawnSsh(sl::SSHProcess& process)
{
  hx::threading::CommandLineConstructor line(process.executablePath());
  if (process.constructCall(&line) != hx::NoError) return -1;
  pid_t pid = -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  char** argv = line.commandLine();
  const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  return failed ? -1 : pid;
}

inline bool isSocket(const std::string& path)
{
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}


inline norvale::testing::Sshd* serverOrSkip(benchmark::State& state)
{
  norvale::testing::Sshd* server = Environment::get().server();
  if (!server) state.SkipWithError(("sshd did not start: " + Environment::get().error()).c_str());
  return server;
}

// The master's command line with the fields the tunnel's connect sets,
// started directly; connected once its control socket exists.
struct DirectMaster {
  std::unique_ptr<sl::SSHProcess> master;
  pid_t pid = -1;

  // False with the reason in `why`.
  bool connect(const norvale::testing::Sshd& server, std::string* why)
  {
    master = std::make_unique<sl::SSHProcess>();
    master->mClientPrivateKey = server.clientPrivateKey();
    master->mServerPublicKey = server.knownHosts();
    master->mNoHostIpCheck = true;
    master->mControlMaster = true;
    master->mHost = "127.0.0.1";
    master->mPort = server.port();
    master->mUser = server.user();
    pid = spawnSsh(*master);
    if (pid < 0) {
      *why = "master did not start";
      return false;
    }
    const auto end = Clock::now() + std::chrono::milliseconds(cConnectLimitMs);
    while (!isSocket(master->mControlSocketPath)) {
      if (Clock::now() > end || waitpid(pid, nullptr, WNOHANG) == pid) {
        *why = "no control socket";
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

  void end()
  {
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
      pid = -1;
    }
    master.reset();
  }
};

// A thread with a queue, the layer timer running, that owns what a
// benchmark drives; finish() before the owned objects' members go.
class OwnerThread {
public:
  explicit OwnerThread(const std::string& name) : mThread(name, false, true) { mThread.Start(); }
  void finish() { mThread.FinishThread(); }

  void post(const std::function<void()>& fn)
  {
    mThread.post(SmartPtr<hx::delegate::Foo_w_ArgsBase>(hx::delegate::wrap(fn)));
  }
  // Runs `fn` there and waits for it.
  void run(const std::function<void()>& fn)
  {
    std::promise<void> done;
    post([&] {
      fn();
      done.set_value();
    });
    done.get_future().wait();
  }

private:
  hx::time::LayerTimer mTimer{16};
  hx::threading::ThreadObj mThread;
};

}  // namespace sshbench
