#pragma once
// The configuration of an end-to-end test on the SSH network: the server
// address a deployment gives, pointing at the test binary's sshd (its port,
// user and host key; the stored address keeps no host key, so the key is
// added on every read). Made as the process's "Configuration" singleton of
// the facade given; main thread.
#include "command_line/commandLineInterface.h"
#include "domainmodel/impl/Configuration_w_Qt.h"
#include "network/support/SshLogin.h"
#include "service/DO_Repository.h"

#include <string>

namespace application::testing {

class SshdConfiguration : public dm::Configuration_w_Qt {
public:
  dm::Url_w_SSH_Auth getServerAddress() const override
  {
    dm::Url_w_SSH_Auth address(dm::Configuration_w_Qt::getServerAddress());
    address.setServerPublicKey(knownHosts);
    return address;
  }

  // The singleton of `facade`, entered in its local repository, with the
  // address of `server`.
  static SmartPtr<SshdConfiguration> make(service::DO_Repository& facade, hx::commandLineInterface* commandLine,
                                          norvale::testing::Sshd& server)
  {
    facade.localRepo()->creator().registerType<SshdConfiguration>();
    const SmartPtr<SshdConfiguration> config = facade.createLocalSingleton<SshdConfiguration>(
        commandLine, dm::UserStorage::create(dm::STORAGE_IN_REGISTRY), dm::GlobalStorage::create(dm::NO_STORAGE));
    facade.localRepo()->add(SmartPtr<dm::DomainObject>(config.get()));
    config->knownHosts = server.knownHosts();
    const sl::Url_w_SSH_Auth address = ::service::testing::sshServerAt(server, static_cast<unsigned>(server.port()));
    config->setServerAddress(dm::Url_w_SSH_Auth(address.getUrl().toEscapedString()));
    return config;
  }

  std::string knownHosts;
};

}  // namespace application::testing
