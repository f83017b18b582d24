#pragma once
// service::ftp::SFTP_Server: the local SFTP server. start runs the helper
// (DropbearProcess) on the first port of cFirstPort to cEndPort - 1 that
// can be bound on 127.0.0.1, with this user's host key and the object's
// password, and reports NoError once the helper listens, sl_AddrInUse when
// no port is free (nothing else changes), the start's error, or, with the
// state back at Idle, hx_ProcessDoesNotExists when the helper ends first and
// sl_TimeOut when it does not listen within the deadline. A new start
// replaces the running helper; stop, exit and destruction end it and delete
// its key file.
//
// The password (eight random digits and lower-case letters) is made once
// and stays for the object's life; it reaches only the helper's own
// environment and getUrl. Log the URL through sl::Url::toString, which
// leaves login and password out.
//
// A start without a host key yet reads (or makes) it on a thread of its own
// and runs the helper once the key is there: checking a stored key's primes
// would take the constructing thread 0.1 s and making a key up to a second,
// in which it would draw no window and follow no connection. A start, stop
// or exit meanwhile replaces that start as it replaces a running one; the
// destruction waits for a read still running.
//
// Thread rule: the constructing thread only (its queue posts the results
// and runs the start-up wait); the layer timer must exist. No lock: the key
// reader hands its key over through mHostKeyRead and a posted call.
#include "ftp/LastErrorBase.h"
#include "ftp/SFTP_ServerInterface.h"
#include "ftp/private/HostKey.h"
#include "delegate/CallBack.h"
#include "delegate/Obj.h"
#include "policies/SingleThreadPolicy.h"

#include <functional>
#include <future>
#include <memory>
#include <utility>
#include <vector>

namespace service {
class DropbearProcess;
}

namespace service::ftp {

class SFTP_Server : public SFTP_ServerInterface,
                    public LastErrorBase,
                    public hx::delegate::CallBack,
                    public hx::SingleThreadPolicy,
                    public hx::smart_ptr::Obj {
public:
  static constexpr int cFirstPort = 10002;
  static constexpr int cEndPort = 20000;
  static constexpr unsigned cListenDeadlineMs = 60000;
  static constexpr const char cPasswordPattern[] = "~~~~~~~~";

  // Tests narrow the port search and shorten the deadline;
  // setPortRange(cFirstPort, cEndPort) and setListenDeadline(cListenDeadlineMs)
  // restore them.
  static void setPortRange(int first, int end);
  static void setListenDeadline(unsigned ms);
  // Reads or makes the host key stored at the path; HostKey::loadOrCreate
  // unless a test puts its own in (an empty one restores it).
  using HostKeyReader = std::function<HostKey(const std::string& path)>;
  static void setHostKeyReader(HostKeyReader reader);

  SFTP_Server();
  ~SFTP_Server() override;

  void init(const Result& result) override;
  void exit(const Done& done) override;
  void start(const Result& result) override;
  void stop() override;
  bool isInitialized() const override { return mInitialized; }
  void setBindIp(const std::string& ip) override { mBindIp = ip; }
  bool isActive() const override { return mState == Running; }
  hx::ErrorID lastError() const override { return mLastError; }
  int getCurrentPort() const override;
  sl::Url getUrl() const override;
  // Made and stored on first use when this user has no key yet.
  std::string getServerKeyFingerPrint() override;
  std::map<std::string, std::string> getFTP2LocalPathsMap() const override;
  hx::delegate::signal0<>& notifyChangeSignal() override { return mChangeSignal; }
  std::int32_t state() const override { return mState; }

  // The running helper, for inspection; null without one.
  const DropbearProcess* process() const { return mProcess.get(); }

private:
  void generateServerPassword();
  const HostKey& hostKey();
  void readHostKeyAside(unsigned start, const Result& result);
  void onHostKeyRead();
  void runHelper(unsigned start, const Result& result);
  void dropbearStartupEnded(hx::ErrorID* status, unsigned start);
  void onDropbearStartupEnded(hx::ErrorID outcome, unsigned start, const Result& result);
  void postResult(const Result& result, hx::ErrorID error);
  void replaceProcess(std::unique_ptr<DropbearProcess> next);

  bool mInitialized = false;
  std::string mBindIp = "127.0.0.1";
  hx::delegate::signal0<> mChangeSignal;
  std::int32_t mState = Uninitialized;
  std::string mPassword;
  std::unique_ptr<DropbearProcess> mProcess;
  HostKey mHostKey;
  // The latest read of the host key: its result, written by the reader
  // before it posts its end, and the starts waiting for it.
  std::shared_ptr<HostKey> mHostKeyRead;
  std::future<void> mHostKeyReader;
  std::vector<std::pair<unsigned, Result>> mAwaitingHostKey;
  // Counts starts, so that the wait of a replaced start ends without
  // touching the present one.
  unsigned mStarts = 0;
  // Cleared at destruction: posted calls and the wait find nobody.
  std::shared_ptr<SFTP_Server*> mSelf;
};

}  // namespace service::ftp
