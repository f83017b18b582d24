#pragma once
// nsftp::HostKeyFile: the helper's host key file. It holds one RSA private
// key as the SSH string "ssh-rsa" followed by the mpints e, n, d, p and q,
// nothing before and nothing after. The key is turned into an OpenSSL key and
// from there into a libssh key in memory; it is never written to disk in any
// other form.
//
// Thread rule: stateless; every function may be called from any thread.
#include <libssh/libssh.h>
#include <openssl/types.h>

#include <memory>
#include <string>
#include <string_view>

namespace nsftp {

struct EvpKeyFree {
  void operator()(EVP_PKEY* key) const;
};
using EvpKey = std::unique_ptr<EVP_PKEY, EvpKeyFree>;

struct SshKeyFree {
  void operator()(ssh_key key) const;
};
using SshKey = std::unique_ptr<std::remove_pointer_t<ssh_key>, SshKeyFree>;

class HostKeyFile {
public:
  // Smallest and largest modulus accepted. Current OpenSSH clients refuse
  // smaller RSA keys; the upper bound keeps a hostile file from costing much.
  static constexpr int kMinModulusBits = 1024;
  static constexpr int kMaxModulusBits = 16384;

  // Reads a key from the bytes of a key file. Any bytes give either a
  // consistent RSA key pair or null with the reason in `error` (bad length
  // fields, another key type, negative or oversized numbers, trailing bytes,
  // numbers that do not form one key pair).
  static EvpKey decode(std::string_view bytes, std::string& error);
  // The key file's bytes of an RSA private key; empty for any other key.
  static std::string encode(const EVP_PKEY* key);
  // Reads and decodes the file at `path`; null with the reason in `error`
  // when it cannot be read or is malformed.
  static EvpKey readFile(const std::string& path, std::string& error);
  // The same key as a libssh key; null with the reason in `error`.
  static SshKey toSshKey(const EVP_PKEY* key, std::string& error);
};

}  // namespace nsftp
