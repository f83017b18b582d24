#pragma once
// service::SFTP_ServerService, under the name "SFTP_ServerService": file
// access to this computer for a supporter. It offers the server side's URL
// of the local SFTP server (address and forwarded port, this user's login
// and the password), the host key fingerprint, the last failure, and the
// SFTP path of a local path; its change signal (Service's Observable base)
// tells of changes of the last error and of the URL.
//
// Purely abstract. Thread rule: that of Service (the owning thread only).
#include "ErrorID.h"
#include "delegate/Signal.h"
#include "service/Service.h"

#include <string>

namespace sl {
class Url;
}

namespace service {

class SFTP_ServerService : public Service {
public:
  static constexpr const char cServiceName[] = "SFTP_ServerService";

  // Empty until the forwarding succeeded, and after it failed or the port
  // redirection stopped working.
  virtual sl::Url sftpServerUrl() const = 0;
  virtual std::string fingerPrint() const = 0;
  virtual hx::ErrorID lastError() const = 0;
  // "" when the path has none (empty, relative, no server yet).
  virtual std::string convertLocalInFTPPath(const std::string& localPath) const = 0;
  virtual hx::delegate::signal1<const std::string&>& downloadSignal() const = 0;
  virtual hx::delegate::signal1<const std::string&>& uploadSignal() const = 0;
  virtual hx::delegate::signal2<const std::string&, hx::ErrorID>& fileTransferFinishedSignal() const = 0;
};

}  // namespace service
