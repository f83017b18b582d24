#include "files/Ed25519Signer.h"

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstdio>

namespace nsvc {

struct Ed25519Signer::Key {
  explicit Key(EVP_PKEY* key) : key(key) {}
  ~Key() { EVP_PKEY_free(key); }
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  EVP_PKEY* key;
};

std::optional<Ed25519Signer> Ed25519Signer::load(const std::string& pemFile, std::string* why)
{
  FILE* file = std::fopen(pemFile.c_str(), "rb");
  if (!file) {
    if (why)
      *why = "cannot open the signing key " + pemFile;
    return std::nullopt;
  }
  EVP_PKEY* key = PEM_read_PrivateKey(file, nullptr, nullptr, nullptr);
  std::fclose(file);
  if (!key || EVP_PKEY_id(key) != EVP_PKEY_ED25519) {
    EVP_PKEY_free(key);
    if (why)
      *why = "the signing key " + pemFile + " is no Ed25519 private key in PEM";
    return std::nullopt;
  }
  return Ed25519Signer(std::make_shared<Key>(key));
}

std::optional<std::string> Ed25519Signer::sign(std::string_view bytes) const
{
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  if (!context)
    return std::nullopt;
  std::string signature(64, '\0');
  std::size_t length = signature.size();
  const bool ok = EVP_DigestSignInit(context, nullptr, nullptr, nullptr, key_->key) == 1 &&
                  EVP_DigestSign(context, reinterpret_cast<unsigned char*>(signature.data()), &length,
                                 reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()) == 1;
  EVP_MD_CTX_free(context);
  if (!ok || length != 64)
    return std::nullopt;
  return signature;
}

}  // namespace nsvc
