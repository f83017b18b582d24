#pragma once
// Log-on session resources as a resource view meets them, without any
// service behind them: each reports the session number, privileges,
// addresses and process addresses the test gives it, and its session
// actions write "<tag>:<function>(<arguments>)" into a shared call log and
// answer as the test scripts it (the result the real functions give, or an
// error). Home copies, so invoke runs the function from the queue. Test
// thread only (with a MainThreadQueue).
#include "domainmodel/computer/impl/WindowsSessionResourceImpl.h"
#include "presentation/ArgCoder.h"

#include <memory>
#include <string>
#include <vector>

namespace application::testing {

using CallLog = std::vector<std::string>;

class ScriptedResource : public dm::WindowsSessionResourceImpl {
public:
  ScriptedResource(std::shared_ptr<CallLog> log, std::string tag, int session, bool system)
      : mLog(std::move(log)), mTag(std::move(tag)), mSession(session), mSystem(system)
  {
  }

  bool hasSystemPrivileges() const override { return mSystem; }
  hx::threading::LOGON_SESSION_ID ownWindowsSessionId() const override
  {
    return static_cast<hx::threading::LOGON_SESSION_ID>(mSession);
  }
  // Local "urp://127.0.0.1:<port>", through the server "urp://srv-<tag>:<port>".
  dm::LocalAndServerUrl systemClipboardUrl() const override { return pair(1); }
  dm::LocalAndServerUrl appSharingUrl() const override { return pair(2); }
  dm::LocalAndServerUrl remoteControlUrl() const override { return pair(3); }
  dm::LocalAndServerUrl pointerMouseUrl() const override { return pair(4); }
  dm::Url_w_SSH_Auth sftpServerUrl() const override { return dm::Url_w_SSH_Auth("sftp-" + mTag, 22, mTag); }
  const dm::PsUrls& processUrls() const override { return processes; }

  // A process published under `uid`, local port `port`.
  void offer(const std::string& uid, unsigned port)
  {
    processes.push_back(dm::PsUrl(sl::Url("127.0.0.1", port), sl::Url("srv-" + mTag, port + 10000), uid,
                                  dm::CompanyAccountIdentity("acme"), dm::TextPairs()));
    notifyChange();
  }

  void runAs(const std::string&, const dm::ExecutableOptions& options, const unsigned int& waitMs,
             const Result& onResult, const Failure& onError) override
  {
    record("runAs(" + options.executable + "," + std::to_string(waitMs) + ")");
    answer(sl::Args(4711L), onResult, onError);
  }
  void runAsAttached(const std::string&, const dm::ExecutableOptionsEx& options, const dm::AttachOptions&,
                     const Result& onResult, const Failure& onError) override
  {
    record("runAsAttached(" + options.executable + ")");
    answer(sl::Args(std::string("uid-") + mTag), onResult, onError);
  }
  void reboot(const std::string&, const std::string& text, const unsigned int& number, const Result& onResult,
              const Failure& onError) override
  {
    act("reboot(" + text + "," + std::to_string(number) + ")", onResult, onError);
  }
  void logoff(const std::string&, const Result& onResult, const Failure& onError) override
  {
    act("logoff()", onResult, onError);
  }
  void ctrlAltDel(const std::string&, const Result& onResult, const Failure& onError) override
  {
    act("ctrlAltDel()", onResult, onError);
  }
  void enableZUD_afterReboot(const std::string&, const Result& onResult, const Failure& onError) override
  {
    act("enableZUD_afterReboot()", onResult, onError);
  }
  void enableZUD_forConsole(const std::string&, const Result& onResult, const Failure& onError) override
  {
    act("enableZUD_forConsole()", onResult, onError);
  }

  // The error the next actions answer; NoError: they succeed.
  hx::ErrorID failWith = hx::NoError;
  dm::PsUrls processes;

private:
  dm::LocalAndServerUrl pair(unsigned port) const
  {
    return dm::LocalAndServerUrl(sl::Url("urp://127.0.0.1:" + std::to_string(port)),
                                 sl::Url("urp://srv-" + mTag + ":" + std::to_string(port)));
  }
  void record(const std::string& call) { mLog->push_back(mTag + ":" + call); }
  // An action without a result value.
  void act(const std::string& call, const Result& onResult, const Failure& onError)
  {
    record(call);
    answer(sl::Args(), onResult, onError);
  }
  void answer(const std::string& result, const Result& onResult, const Failure& onError) const
  {
    if (failWith != hx::NoError) {
      if (onError) onError(failWith);
    } else if (onResult) {
      onResult(result);
    }
  }

  std::shared_ptr<CallLog> mLog;
  std::string mTag;
  int mSession;
  bool mSystem;
};

}  // namespace application::testing
