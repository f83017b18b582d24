#include "ftp/SFTP_Server.h"

#include "RandomPattern.h"
#include "delegate/FunctorBox.h"
#include "ftp/private/unix/DropbearProcess.h"
#include "ftp/private/unix/HelperLogin.h"
#include "log/FullLog.h"
#include "threading/Post.h"
#include "threading/UnixTools.h"
#include "time/Clock.h"
#include "transport/Url.h"

#include <atomic>
#include <iostream>
#include <mutex>

namespace service::ftp {
namespace {

std::atomic<int> gFirstPort{SFTP_Server::cFirstPort};
std::atomic<int> gEndPort{SFTP_Server::cEndPort};
std::atomic<unsigned> gListenDeadlineMs{SFTP_Server::cListenDeadlineMs};

using Self = std::shared_ptr<SFTP_Server*>;

std::mutex gReaderLock;
SFTP_Server::HostKeyReader gReader;

SFTP_Server::HostKeyReader currentReader()
{
  const std::lock_guard<std::mutex> hold(gReaderLock);
  if (gReader) return gReader;
  return [](const std::string& path) { return HostKey::loadOrCreate(path); };
}

}  // namespace

void SFTP_Server::setHostKeyReader(HostKeyReader reader)
{
  const std::lock_guard<std::mutex> hold(gReaderLock);
  gReader = std::move(reader);
}

void SFTP_Server::setPortRange(int first, int end)
{
  gFirstPort = first;
  gEndPort = end;
}

void SFTP_Server::setListenDeadline(unsigned ms) { gListenDeadlineMs = ms; }

SFTP_Server::SFTP_Server() : mSelf(std::make_shared<SFTP_Server*>(this)) { generateServerPassword(); }

SFTP_Server::~SFTP_Server()
{
  *mSelf = nullptr;
  disconnect_all();
  mChangeSignal.disconnect_all();
  mProcess.reset();
}

void SFTP_Server::generateServerPassword() { mPassword = std::createUID(cPasswordPattern); }

const HostKey& SFTP_Server::hostKey()
{
  // Asked while the first read runs (the fingerprint): that read's key.
  if (mHostKey.empty() && mHostKeyReader.valid()) {
    mHostKeyReader.wait();
    mHostKey = *mHostKeyRead;
  }
  if (mHostKey.empty()) mHostKey = currentReader()(HostKey::defaultPath());
  return mHostKey;
}

void SFTP_Server::readHostKeyAside(unsigned start, const Result& result)
{
  // One read at a time; a start after a read that found no key reads anew.
  const bool reading = !mAwaitingHostKey.empty();
  mAwaitingHostKey.emplace_back(start, result);
  if (reading) return;
  const Self self = mSelf;
  const SmartPtr<hx::threading::ThreadInfo> thread = getThreadInfo();
  const std::shared_ptr<HostKey> read = std::make_shared<HostKey>();
  mHostKeyRead = read;
  mHostKeyReader = std::async(std::launch::async, [self, thread, read, reader = currentReader(),
                                                   path = HostKey::defaultPath()] {
    *read = reader(path);
    hx::threading::post2thread(thread, SmartPtr<hx::delegate::Foo_w_ArgsBase>(hx::delegate::wrap([self] {
                                 if (*self) (*self)->onHostKeyRead();
                               })));
  });
}

void SFTP_Server::onHostKeyRead()
{
  // A read that found no key leaves it to the next start to read again.
  if (mHostKey.empty()) mHostKey = *mHostKeyRead;
  std::vector<std::pair<unsigned, Result>> awaiting;
  awaiting.swap(mAwaitingHostKey);
  for (const auto& [start, result] : awaiting) {
    // A start that a later one, a stop or an exit replaced meanwhile ends
    // as its wait would have ended.
    if (!mProcess || start != mStarts) {
      if (result) result(hx::sl_WrongState);
      continue;
    }
    runHelper(start, result);
  }
}

void SFTP_Server::postResult(const Result& result, hx::ErrorID error)
{
  if (!result) return;
  const Self self = mSelf;
  hx::threading::post2thread(getThreadInfo(), SmartPtr<hx::delegate::Foo_w_ArgsBase>(hx::delegate::wrap([self, result, error] {
                               if (*self) result(error);
                             })));
}

void SFTP_Server::replaceProcess(std::unique_ptr<DropbearProcess> next)
{
  // The old helper ends and its files go before the next one starts.
  mProcess.reset();
  mProcess = std::move(next);
}

void SFTP_Server::init(const Result& result)
{
  if (!DropbearProcess().executableExists()) {
    HX_LOG(hx::LogError) << "Cannot initialize SFTP_Server, dropbear process doesn't exist";
    postResult(result, hx::hx_ProcessDoesNotExists);
    return;
  }
  mInitialized = true;
  mState = Idle;
  mChangeSignal();
  postResult(result, hx::NoError);
}

void SFTP_Server::exit(const Done& done)
{
  mInitialized = false;
  mState = Uninitialized;
  mChangeSignal();
  replaceProcess(nullptr);
  if (!done) return;
  const Self self = mSelf;
  hx::threading::post2thread(getThreadInfo(), SmartPtr<hx::delegate::Foo_w_ArgsBase>(hx::delegate::wrap([self, done] {
                               if (*self) done();
                             })));
}

void SFTP_Server::stop()
{
  replaceProcess(nullptr);
  mState = Idle;
  mChangeSignal();
}

void SFTP_Server::start(const Result& result)
{
  mLastError = hx::NoError;
  // Looked for while an earlier helper still holds its port, so the new
  // port differs from the old.
  const int port = hx::threading::unix_tools::findNextIpv4ListeningPort(gFirstPort, gEndPort);
  if (port < 0) {
    postResult(result, hx::sl_AddrInUse);
    return;
  }
  replaceProcess(std::make_unique<DropbearProcess>());
  const unsigned thisStart = ++mStarts;
  mState = Starting;
  mChangeSignal();

  mProcess->setDetach(false);
  mProcess->setListeningAddress(mBindIp, port);
  mProcess->setKillOnDestroy(true);
  if (!mProcess->setEnvironmentVariableForPassword(mPassword))
    std::cout << "Error: could not set environment variable for dropbear" << std::endl;
  if (mHostKey.empty()) {
    readHostKeyAside(thisStart, result);
    return;
  }
  runHelper(thisStart, result);
}

void SFTP_Server::runHelper(unsigned start, const Result& result)
{
  mProcess->setHostKey(mHostKey.text());
  const hx::ErrorID ran = mProcess->run();
  if (ran != hx::NoError) {
    // The server did not start: back to Idle.
    mState = Idle;
    postResult(result, ran);
    return;
  }
  const Self self = mSelf;
  hx::threading::unix_tools::waitUntilNotAsync(
      getThreadInfo(),
      [self, start](hx::ErrorID* status) {
        if (*self)
          (*self)->dropbearStartupEnded(status, start);
        else
          *status = hx::sl_WrongState;
      },
      hx::hx_ServiceAlreadyRunning, hx::time::time_ms() + gListenDeadlineMs,
      [self, start, result](hx::ErrorID outcome) {
        if (*self) (*self)->onDropbearStartupEnded(outcome, start, result);
      });
}

void SFTP_Server::dropbearStartupEnded(hx::ErrorID* status, unsigned start)
{
  if (!mProcess || start != mStarts) {
    *status = hx::sl_WrongState;
    return;
  }
  if (hx::threading::unix_tools::ipv4ListenerExists(mProcess->port())) {
    *status = hx::NoError;
    return;
  }
  *status = mProcess->wait(true) == hx::hx_ServiceAlreadyRunning ? hx::hx_ServiceAlreadyRunning
                                                                 : hx::hx_ProcessDoesNotExists;
}

void SFTP_Server::onDropbearStartupEnded(hx::ErrorID outcome, unsigned start, const Result& result)
{
  // A start replaced since, or a server stopped meanwhile, keeps the state
  // that replaced it.
  if (start == mStarts && mState == Starting) mState = outcome == hx::NoError ? Running : Idle;
  if (result) result(outcome);
}

int SFTP_Server::getCurrentPort() const { return mProcess ? mProcess->port() : -1; }

sl::Url SFTP_Server::getUrl() const
{
  if (!mProcess) return sl::Url();
  sl::Url url = sl::Url::createFromServerAndPort(mBindIp, static_cast<unsigned>(mProcess->port()));
  url.setLogin(helperLoginName());
  url.setPassphrase(mPassword);
  return url;
}

std::string SFTP_Server::getServerKeyFingerPrint() { return hostKey().fingerPrint(); }

std::map<std::string, std::string> SFTP_Server::getFTP2LocalPathsMap() const { return {{"/", "/"}}; }

}  // namespace service::ftp
