#include "transport/Url_w_SSH_Auth.h"

namespace sl {

Url_w_SSH_Auth::Url_w_SSH_Auth(const Url& url, const std::string& fingerprint, const std::string& serverPublicKey,
                               const std::string& clientPrivateKey)
    : mUrl(url), mFingerprint(fingerprint), mServerPublicKey(serverPublicKey), mClientPrivateKey(clientPrivateKey)
{
}

Url_w_SSH_Auth Url_w_SSH_Auth::createFromClientPrivateKey(const std::string& text, const std::string& login,
                                                          const char* clientPrivateKey)
{
  return Url_w_SSH_Auth(Url(text, login, std::string(), std::string()), std::string(), std::string(),
                        clientPrivateKey != nullptr ? std::string(clientPrivateKey) : std::string());
}

bool Url_w_SSH_Auth::equals(const Url_w_SSH_Auth& other) const
{
  return mUrl.equals(other.mUrl) && mFingerprint == other.mFingerprint &&
         mServerPublicKey == other.mServerPublicKey && mClientPrivateKey == other.mClientPrivateKey;
}

}  // namespace sl
