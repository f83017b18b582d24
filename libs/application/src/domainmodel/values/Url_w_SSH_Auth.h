#pragma once
// application::dm::Url_w_SSH_Auth: the server address with the SSH texts
// the tunnel needs, as the configuration keeps and returns it: a first SSH
// text, the server's public host key and the client's private key (PEM).
// Written as the address (a complex value "Url") followed by the three texts
// as plain strings, with nothing around the whole.
//
// The three SSH texts are credentials: nothing here writes them to a log
// line, and no printing operation is offered. A plain value.
#include "domainmodel/values/Url.h"
#include "transport/Url_w_SSH_Auth.h"

#include <string>

namespace application::dm {

class Url_w_SSH_Auth : public Url {
public:
  Url_w_SSH_Auth() = default;
  // The address parsed from the text; the SSH texts empty.
  explicit Url_w_SSH_Auth(std::string text);
  // The address of server and port, the first SSH text set to `text`.
  Url_w_SSH_Auth(const std::string& server, unsigned int port, const std::string& text);
  Url_w_SSH_Auth(const std::string& text, const std::string& login, const std::string& passphrase,
                 const std::string& domain);
  virtual ~Url_w_SSH_Auth() = default;
  Url_w_SSH_Auth(const Url_w_SSH_Auth&) = default;
  Url_w_SSH_Auth& operator=(const Url_w_SSH_Auth&) = default;

  virtual void serialize(sl::Message& message) const;
  virtual void deserialize(sl::Message& message);

  // The address with copies of the three SSH texts.
  sl::Url_w_SSH_Auth get() const;

  const std::string& firstSSHText() const { return mAuth.getFingerprint(); }
  const std::string& serverPublicKey() const { return mAuth.getServerPublicKey(); }
  const std::string& clientPrivateKey() const { return mAuth.getClientPrivateKey(); }
  void setFirstSSHText(const std::string& text) { mAuth.setFingerprint(text); }
  void setServerPublicKey(const std::string& text) { mAuth.setServerPublicKey(text); }
  void setClientPrivateKey(const std::string& text) { mAuth.setClientPrivateKey(text); }

private:
  // Only the three texts are used; get() puts the address in place of its URL.
  sl::Url_w_SSH_Auth mAuth;
};

}  // namespace application::dm
