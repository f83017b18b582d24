#pragma once
// sl::Url_w_SSH_Auth: the address of an SSH server with its login, and the
// key texts the SSH tunnel needs: the fingerprint of the file-transfer
// server this program offers, the server's public host key (known-hosts
// lines) and the client's private key. A plain copyable value.
#include "transport/Url.h"

#include <string>

namespace sl {

class Url_w_SSH_Auth {
public:
  Url_w_SSH_Auth() = default;
  Url_w_SSH_Auth(const Url& url, const std::string& fingerprint, const std::string& serverPublicKey,
                 const std::string& clientPrivateKey);

  // The URL of `text` with `login` (empty passphrase and domain), the given
  // private key (null: empty) and empty fingerprint and public key.
  static Url_w_SSH_Auth createFromClientPrivateKey(const std::string& text, const std::string& login,
                                                   const char* clientPrivateKey);

  // The URLs equal (Url::equals) and the three texts byte-equal.
  bool equals(const Url_w_SSH_Auth& other) const;

  const Url& getUrl() const { return mUrl; }
  const std::string& getFingerprint() const { return mFingerprint; }
  const std::string& getServerPublicKey() const { return mServerPublicKey; }
  const std::string& getClientPrivateKey() const { return mClientPrivateKey; }
  void setUrl(const Url& url) { mUrl = url; }
  void setFingerprint(const std::string& text) { mFingerprint = text; }
  void setServerPublicKey(const std::string& text) { mServerPublicKey = text; }
  void setClientPrivateKey(const std::string& text) { mClientPrivateKey = text; }

private:
  Url mUrl;
  std::string mFingerprint;
  std::string mServerPublicKey;
  std::string mClientPrivateKey;
};

}  // namespace sl
