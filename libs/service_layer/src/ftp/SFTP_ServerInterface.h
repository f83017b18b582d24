#pragma once
// service::ftp::SFTP_ServerInterface: a local SFTP server a supporter
// reaches through a forwarded port. It starts and stops the server, tells
// its state, URL (address, port, login and password) and host key
// fingerprint, maps SFTP paths to local ones, and offers three transfer
// signals. The helper reports no transfers, so these are never emitted;
// users may connect to them all the same.
//
// Thread rule: the owning thread only; results are posted to it.
#include "ErrorID.h"
#include "delegate/Signal.h"

#include <boost/function.hpp>

#include <cstdint>
#include <map>
#include <string>

namespace sl {
class Url;
}

namespace service::ftp {

class SFTP_ServerInterface {
public:
  enum State : std::int32_t { Uninitialized = 0, Idle = 1, Starting = 2, Running = 3 };

  using Result = boost::function<void(hx::ErrorID)>;
  using Done = boost::function<void()>;
  using PathSignal = hx::delegate::signal1<const std::string&>;
  using FinishedSignal = hx::delegate::signal2<const std::string&, hx::ErrorID>;

  virtual ~SFTP_ServerInterface() = default;
  virtual void init(const Result& result) = 0;
  virtual void exit(const Done& done) = 0;
  virtual void start(const Result& result) = 0;
  virtual void stop() = 0;
  virtual bool isInitialized() const = 0;
  virtual void setBindIp(const std::string& ip) = 0;
  virtual bool isActive() const = 0;
  virtual hx::ErrorID lastError() const = 0;
  virtual int getCurrentPort() const = 0;
  virtual sl::Url getUrl() const = 0;
  virtual std::string getServerKeyFingerPrint() = 0;
  virtual std::map<std::string, std::string> getFTP2LocalPathsMap() const = 0;
  virtual PathSignal& getDownloadSignal() { return mDownloadSignal; }
  virtual PathSignal& getUploadSignal() { return mUploadSignal; }
  virtual FinishedSignal& getTransferFinishedSignal() { return mTransferFinishedSignal; }
  virtual hx::delegate::signal0<>& notifyChangeSignal() = 0;
  virtual std::int32_t state() const = 0;

protected:
  PathSignal mUploadSignal;
  PathSignal mDownloadSignal;
  FinishedSignal mTransferFinishedSignal;
};

}  // namespace service::ftp
