#pragma once
// service::SFTP_ClientServiceImpl: the SFTP client service of this
// platform, which makes no transfers: createConfigFile returns 0 and writes
// nothing, every prepare operation gives an empty transfer, set ignores its
// factory, and creation and shutdown do only what Service does.
//
// Thread rule: that of Service.
#include "ftp/SFTP_ClientService.h"

namespace service {

class SFTP_ClientServiceImpl : public SFTP_ClientService {
public:
  int createConfigFile(const sl::Url_w_SSH_Auth&, const std::string&, const std::string&) override { return 0; }
  Transfer preparePutFile(const sl::Url_w_SSH_Auth&, const std::string&, const std::vector<std::string>&) override
  {
    return {};
  }
  Transfer prepareGetFile(const sl::Url_w_SSH_Auth&, const std::string&, const std::vector<std::string>&) override
  {
    return {};
  }
  Transfer prepareSyncRemoteToLocalDirectory(const sl::Url_w_SSH_Auth&, const std::string&, const std::string&,
                                             const std::string&) override
  {
    return {};
  }
  Transfer prepareSyncLocalToRemoteDirectory(const sl::Url_w_SSH_Auth&, const std::string&, const std::string&,
                                             const std::string&) override
  {
    return {};
  }
  void set(const ProcessFactory&) override {}
};

}  // namespace service
