#pragma once
// service::SFTP_ClientService, under the name "SFTP_ClientService": SFTP
// transfers made by this computer as a client. This platform makes none:
// the implementation does nothing (see SFTP_ClientServiceImpl), and nothing
// in the program calls it.
//
// Purely abstract. Thread rule: that of Service (the owning thread only).
#include "service/Service.h"

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

#include <string>
#include <vector>

namespace sl {
class Url_w_SSH_Auth;
}

namespace hx::threading {
class ProcessLCI;
}

namespace service {

class SFTP_ClientService : public Service {
public:
  static constexpr const char cServiceName[] = "SFTP_ClientService";

  // The arguments of a transfer, one by one.
  using Transfer = std::vector<std::string>;
  using ProcessFactory = boost::function<boost::shared_ptr<hx::threading::ProcessLCI>()>;

  virtual int createConfigFile(const sl::Url_w_SSH_Auth& server, const std::string& configFile,
                               const std::string& identityFile) = 0;
  virtual Transfer preparePutFile(const sl::Url_w_SSH_Auth& server, const std::string& remoteFolder,
                                  const std::vector<std::string>& localFiles) = 0;
  virtual Transfer prepareGetFile(const sl::Url_w_SSH_Auth& server, const std::string& localFolder,
                                  const std::vector<std::string>& remoteFiles) = 0;
  virtual Transfer prepareSyncRemoteToLocalDirectory(const sl::Url_w_SSH_Auth& server, const std::string& remoteFolder,
                                                     const std::string& localFolder, const std::string& options) = 0;
  virtual Transfer prepareSyncLocalToRemoteDirectory(const sl::Url_w_SSH_Auth& server, const std::string& localFolder,
                                                     const std::string& remoteFolder, const std::string& options) = 0;
  virtual void set(const ProcessFactory& factory) = 0;
};

}  // namespace service
