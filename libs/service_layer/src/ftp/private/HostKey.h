#pragma once
// service::ftp::HostKey: the SFTP server helper's RSA host key. The key is
// kept as the Base64 text of the helper's key record (the SSH string
// "ssh-rsa" followed by the mpints e, n, d, p and q, nothing before or
// after) and its fingerprint is computed from that record, so key and
// fingerprint always belong together.
//
// Every user has a key of its own, made on first use (the helper runs as
// that user, so a shared key would have to be readable by every user, and
// one key shipped with every installation lets its holder pose as any
// customer's server). It lies in `defaultPath()`, mode 0600, created
// exclusively and never through a symbolic link; later uses read it again.
//
// Bad input: `fromText` refuses, with a reason, any text whose record is not
// one consistent RSA key pair of cMinModulusBits to cMaxModulusBits; such a
// stored file is replaced by a new key.
//
// Thread rule: a value; the static functions may be called from any thread,
// but two processes of one user racing for the first key may each make one
// (the loser's write fails and it reads the winner's).
#include <string>
#include <string_view>

namespace service::ftp {

class HostKey {
public:
  // The modulus of a new key.
  static constexpr int cNewModulusBits = 3072;
  // Below this, clients refuse the key or should; above, a hostile file
  // costs too much to check.
  static constexpr int cMinModulusBits = 2048;
  static constexpr int cMaxModulusBits = 16384;
  // The file's name in the user's folder.
  static constexpr const char cFileName[] = "sftp_host_key";

  HostKey() = default;

  bool empty() const { return mText.empty(); }
  // The Base64 text of the key record (no line breaks).
  const std::string& text() const { return mText; }
  int modulusBits() const { return mModulusBits; }
  // "ssh-rsa <bits> " and the MD5 of the public key blob as 16 lower-case
  // hexadecimal pairs joined by ":"; empty for an empty key.
  const std::string& fingerPrint() const { return mFingerPrint; }

  // A new key; empty (logged) only when OpenSSL fails.
  static HostKey generate();
  // The key of a Base64 text; an empty key with the reason in `error` for
  // anything else.
  static HostKey fromText(std::string_view base64, std::string& error);
  // The key of a key record's bytes; as fromText.
  static HostKey fromRecord(std::string_view record, std::string& error);

  // ${XDG_CONFIG_HOME:-$HOME/.config}/norvale/sftp_host_key.
  static std::string defaultPath();
  // The key stored at `path`, made and stored there when there is none or
  // the stored one cannot be read (logged without any part of the key). The
  // key is returned even when it cannot be stored (logged).
  static HostKey loadOrCreate(const std::string& path);

private:
  std::string mText;
  std::string mFingerPrint;
  int mModulusBits = 0;
};

}  // namespace service::ftp
