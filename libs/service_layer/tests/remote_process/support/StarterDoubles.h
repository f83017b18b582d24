#pragma once
// Doubles around the remote-process starter:
// - RecordingExecute: the real process-execution service whose runAs calls
//   are recorded (and, on demand, really started) and whose terminate kills
//   whatever pid it is asked for (above 0), so that a test sees every pid
//   the starter chose to kill, and which process each real start made;
// - RealRedirection: a port-redirection service that forwards for real,
//   from 127.0.0.2 at a port the system picks to the local URL, and answers
//   with that URL (scheme and passphrase kept). The test sets whether it
//   works, holds its answers back or makes them fail, and can call any
//   answer again later;
// - ChangeCount: counts the change signals of an observable.
// All are used on their owner's thread, where their records are read too.
#include "delegate/CallBack.h"
#include "delegate/bind_w_args.h"
#include "network/PortRedirectionService.h"
#include "os_abstraction/SystemAccount.h"
#include "process/ExecuteServiceImpl.h"
#include "remoteAccess/support/LoopbackForwarder.h"
#include "threading/Post.h"
#include "transport/Url.h"

#include <csignal>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace service::testing {

class RecordingExecute : public ExecuteServiceImpl {
public:
  struct Start {
    std::string executable;
    std::string workingPath;
    std::string commandLine;
    hx::threading::LOGON_SESSION_ID session;
    unsigned timeOutMs;
  };

  explicit RecordingExecute(bool startForReal) : mStartForReal(startForReal) {}

  void runAs(const std::string& applicationPath, const std::string& workingPath, const std::string& commandLine,
             const SystemAccount& account, hx::threading::LOGON_SESSION_ID session,
             hx::threading::APPLICATION_CREATION_FLAGS flags, hx::threading::VISTA_ELEVATION_TYPE elevation,
             const StartResult& onResult, unsigned timeOutMs) override
  {
    const std::size_t start = starts.size();
    starts.push_back({applicationPath, workingPath, commandLine, session, timeOutMs});
    if (!mStartForReal) return;
    const std::shared_ptr<Made> made = mMade;
    ExecuteServiceImpl::runAs(applicationPath, workingPath, commandLine, account, session, flags, elevation,
                              [made, start, onResult](hx::ErrorID error, long pid) {
                                made->note(start, error == hx::NoError || error == hx::sl_TimeOut ? pid : 0);
                                if (onResult) onResult(error, pid);
                              },
                              timeOutMs);
  }
  // The process that the real start of that number made: -1 while its
  // answer has not come, 0 when it did not start. From any thread.
  long madeProcess(std::size_t start) const { return mMade->of(start); }
  void terminateProcess(long processId, const Done& done, const Error& error) override
  {
    killed.push_back(processId);
    postAnswer(done, error, processId > 0 && ::kill(static_cast<pid_t>(processId), SIGKILL) == 0 ? 0 : -1);
  }

  std::vector<Start> starts;
  std::vector<long> killed;

private:
  // The answers come on pool threads, also after the service has gone.
  struct Made {
    void note(std::size_t start, long pid)
    {
      std::lock_guard<std::mutex> hold(lock);
      if (pids.size() <= start) pids.resize(start + 1, -1);
      pids[start] = pid;
    }
    long of(std::size_t start) const
    {
      std::lock_guard<std::mutex> hold(lock);
      return start < pids.size() ? pids[start] : -1;
    }
    mutable std::mutex lock;
    std::vector<long> pids;
  };

  bool mStartForReal;
  std::shared_ptr<Made> mMade = std::make_shared<Made>();
};

class RealRedirection : public PortRedirectionService {
public:
  struct Request {
    sl::Url local;
    OnUrl onSuccess;
    OnError onFailure;
  };

  void setWorking(bool working)
  {
    mWorking = working;
    notifyChange();
  }
  // Holds the answers from now on until release().
  void hold() { mHolding = true; }
  void release()
  {
    mHolding = false;
    for (auto& answer : mHeld) hx::threading::post2current(answer);
    mHeld.clear();
  }
  void failWith(hx::ErrorID error) { mFailure = error; }
  void onShutdownBegin() override { mForwarder.closeAll(); }

  void addLocalPortForwarding(const sl::Url&, const OnUrl&, const OnError&) override {}
  void addRemotePortForwarding(const sl::Url& local, const OnUrl& onSuccess, const OnError& onFailure) override
  {
    requests.push_back({local, onSuccess, onFailure});
    SmartPtr<hx::delegate::Foo_w_ArgsBase> answer;
    const int port = mFailure == hx::NoError ? mForwarder.forward(local.getServer(), local.getPortAsInt()) : 0;
    if (port > 0) {
      answer = SmartPtr<hx::delegate::Foo_w_ArgsBase>(hx::delegate::bind_w_args(onSuccess, forwardedUrl(local, port)));
    } else {
      answer = SmartPtr<hx::delegate::Foo_w_ArgsBase>(
          hx::delegate::bind_w_args(onFailure, mFailure == hx::NoError ? hx::sl_AddrInUse : mFailure));
    }
    if (mHolding)
      mHeld.push_back(answer);
    else
      hx::threading::post2current(answer);
  }
  bool isWorking() const override { return mWorking; }

  static sl::Url forwardedUrl(const sl::Url& local, int port)
  {
    sl::Url remote = local;
    remote.setServer("127.0.0.2");
    remote.setPort(static_cast<unsigned>(port));
    return remote;
  }

  std::vector<Request> requests;

private:
  LoopbackForwarder mForwarder{"127.0.0.2"};
  bool mWorking = true;
  bool mHolding = false;
  hx::ErrorID mFailure = hx::NoError;
  std::vector<SmartPtr<hx::delegate::Foo_w_ArgsBase>> mHeld;
};

class ChangeCount : public hx::delegate::CallBack {
public:
  void onChange() { ++count; }
  int count = 0;
};

}  // namespace service::testing
