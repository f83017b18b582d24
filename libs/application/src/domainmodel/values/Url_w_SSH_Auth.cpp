#include "domainmodel/values/Url_w_SSH_Auth.h"

#include "presentation/Message.h"

#include <utility>

namespace application::dm {

Url_w_SSH_Auth::Url_w_SSH_Auth(std::string text) : Url(sl::Url(std::move(text))) {}

Url_w_SSH_Auth::Url_w_SSH_Auth(const std::string& server, unsigned int port, const std::string& text)
    : Url(sl::Url(server, port))
{
  mAuth.setFingerprint(text);
}

Url_w_SSH_Auth::Url_w_SSH_Auth(const std::string& text, const std::string& login, const std::string& passphrase,
                               const std::string& domain)
    : Url(text, login, passphrase, domain)
{
}

void Url_w_SSH_Auth::serialize(sl::Message& message) const
{
  Url::serialize(message);
  message.WriteString(mAuth.getFingerprint());
  message.WriteString(mAuth.getServerPublicKey());
  message.WriteString(mAuth.getClientPrivateKey());
}

void Url_w_SSH_Auth::deserialize(sl::Message& message)
{
  Url::deserialize(message);
  std::string first = mAuth.getFingerprint(), hostKey = mAuth.getServerPublicKey(),
              privateKey = mAuth.getClientPrivateKey();
  message.ReadString(first);
  message.ReadString(hostKey);
  message.ReadString(privateKey);
  mAuth.setFingerprint(first);
  mAuth.setServerPublicKey(hostKey);
  mAuth.setClientPrivateKey(privateKey);
}

sl::Url_w_SSH_Auth Url_w_SSH_Auth::get() const
{
  sl::Url_w_SSH_Auth out(mAuth);
  out.setUrl(*this);
  return out;
}

}  // namespace application::dm
