#pragma once
// Detached Ed25519 signatures (the raw 64 bytes) over a file's bytes, with
// a private key the test made and handed over as a PEM file. No key is
// built in. Thread-safe after load.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace nsvc {

class Ed25519Signer {
public:
  // The key of a PEM file (PKCS#8, as `openssl genpkey -algorithm ed25519`
  // writes it); empty, with the reason, when it cannot be read or is no
  // Ed25519 key.
  static std::optional<Ed25519Signer> load(const std::string& pemFile, std::string* why);

  // The signature of `bytes`; empty when signing fails.
  std::optional<std::string> sign(std::string_view bytes) const;

private:
  struct Key;
  explicit Ed25519Signer(std::shared_ptr<Key> key) : key_(std::move(key)) {}
  std::shared_ptr<Key> key_;
};

}  // namespace nsvc
