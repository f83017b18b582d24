#pragma once
// service::PackageSignature: whether a downloaded package archive is the
// one the publisher released. Beside every archive lies its detached
// Ed25519 signature, the raw 64 bytes, named like the archive with ".sig"
// appended; it must verify against one of the trusted public keys of the
// deployment's key file (PEM, one or more "PUBLIC KEY" blocks). The program
// carries no key of its own: without a readable key file nothing verifies.
//
// Thread rule: verify may run on any thread; the key file setting is made at
// start-up, before any update runs.
#include <cstddef>
#include <string>

namespace service {

class PackageSignature {
public:
  static constexpr const char* cSignatureSuffix = ".sig";
  static constexpr std::size_t cSignatureSize = 64;
  // The key file's name in the program's folder.
  static constexpr const char* cDefaultKeyFileName = "UpdateSigningKeys.pem";

  // Where the trusted keys are read from at the next verification; empty
  // for the default, the program's folder + cDefaultKeyFileName.
  static void setTrustedKeyFile(const std::string& path);
  static std::string trustedKeyFile();

  // The signature file of an archive.
  static std::string signaturePath(const std::string& archivePath);

  // True when the archive's signature file holds a signature of the
  // archive's bytes by a trusted key. False, with the reason in `why` (may
  // be null), when the archive or its signature cannot be read, the
  // signature is not 64 bytes, the key file is missing or holds no Ed25519
  // key, or no trusted key made the signature.
  static bool verify(const std::string& archivePath, std::string* why);

private:
  static std::string mTrustedKeyFile;
};

}  // namespace service
