#include "ftp/private/HostKey.h"

#include "log/FullLog.h"
#include "mem/Base64.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace service::ftp {
namespace {

constexpr const char cKeyType[] = "ssh-rsa";
// Longer texts and records are no key of ours (a 16384-bit key record is
// about 5 KiB).
constexpr std::size_t cMaxRecordBytes = 12 * 1024;
constexpr std::size_t cMaxTextBytes = 20 * 1024;

struct BnFree {
  void operator()(BIGNUM* n) const { BN_clear_free(n); }
};
using Bn = std::unique_ptr<BIGNUM, BnFree>;
struct CtxFree {
  void operator()(BN_CTX* c) const { BN_CTX_free(c); }
};
struct PkeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};

// Reads the record's fields in order.
class RecordReader {
public:
  explicit RecordReader(std::string_view bytes) : mRest(bytes) {}

  bool string(std::string_view& out)
  {
    if (mRest.size() < 4) return false;
    const auto* p = reinterpret_cast<const unsigned char*>(mRest.data());
    const std::uint32_t length = (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) |
                                 (std::uint32_t{p[2]} << 8) | std::uint32_t{p[3]};
    if (length > mRest.size() - 4) return false;
    out = mRest.substr(4, length);
    mRest.remove_prefix(4 + length);
    return true;
  }
  // A non-negative mpint.
  bool number(Bn& out, const char* name, std::string& error)
  {
    std::string_view bytes;
    if (!string(bytes)) {
      error = std::string("the number ") + name + " is cut off";
      return false;
    }
    if (!bytes.empty() && (static_cast<unsigned char>(bytes[0]) & 0x80) != 0) {
      error = std::string("the number ") + name + " is negative";
      return false;
    }
    out.reset(BN_bin2bn(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()), nullptr));
    if (!out) error = "out of memory";
    return out != nullptr;
  }
  bool atEnd() const { return mRest.empty(); }

private:
  std::string_view mRest;
};

void putString(std::string& out, std::string_view bytes)
{
  const auto n = static_cast<std::uint32_t>(bytes.size());
  const char length[4] = {static_cast<char>(n >> 24), static_cast<char>(n >> 16), static_cast<char>(n >> 8),
                          static_cast<char>(n)};
  out.append(length, 4);
  out.append(bytes);
}

void putNumber(std::string& out, const BIGNUM* n)
{
  std::string bytes(static_cast<std::size_t>(BN_num_bytes(n)) + 1, '\0');
  BN_bn2bin(n, reinterpret_cast<unsigned char*>(bytes.data() + 1));
  // A leading zero only where the top bit would read as a sign (zero is empty).
  if (bytes.size() == 1 || (static_cast<unsigned char>(bytes[1]) & 0x80) == 0) bytes.erase(0, 1);
  putString(out, bytes);
}

std::string toBase64(const std::string& bytes)
{
  std::string text(static_cast<std::size_t>(hx::mem::Base64::estimate_encoded_size(static_cast<int>(bytes.size()), -1)) + 8,
                   '\0');
  const int n = hx::mem::Base64().encode(bytes.data(), static_cast<int>(bytes.size()), text.data(), -1);
  text.resize(static_cast<std::size_t>(n));
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

bool isBase64Character(char c)
{
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

// The Base64 decoder skips what is not of its alphabet; a stored key must
// be exactly Base64 (line breaks and blanks aside), or it is no key of ours.
bool fromBase64(std::string_view text, std::string& bytes, std::string& error)
{
  std::string clean;
  std::size_t padding = 0;
  for (const char c : text) {
    if (c == ' ' || c == '\n' || c == '\r' || c == '\t') continue;
    if (c == '=') {
      ++padding;
      continue;
    }
    if (!isBase64Character(c) || padding > 0) {
      error = "the text is not Base64";
      return false;
    }
    clean.push_back(c);
  }
  if (padding > 2 || (clean.size() + padding) % 4 != 0) {
    error = "the text is not Base64";
    return false;
  }
  bytes.assign(clean.size() / 4 * 3 + 3, '\0');
  const int n = hx::mem::Base64().decode(clean.data(), static_cast<int>(clean.size()), bytes.data());
  bytes.resize(static_cast<std::size_t>(n));
  return true;
}

// The public key blob of the SSH protocol: "ssh-rsa", e, n.
std::string fingerPrintOf(const BIGNUM* e, const BIGNUM* n, int bits)
{
  std::string blob;
  putString(blob, cKeyType);
  putNumber(blob, e);
  putNumber(blob, n);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(blob.data(), blob.size(), digest, &length, EVP_md5(), nullptr) != 1 || length != 16) return {};
  std::string text = std::string(cKeyType) + " " + std::to_string(bits) + " ";
  char pair[4];
  for (unsigned i = 0; i < length; ++i) {
    std::snprintf(pair, sizeof pair, i == 0 ? "%02x" : ":%02x", digest[i]);
    text += pair;
  }
  return text;
}

// p and q primes whose product is n, e odd and above 1, and d the inverse
// of e modulo p - 1 and q - 1: one RSA key pair.
bool consistent(const BIGNUM* e, const BIGNUM* n, const BIGNUM* d, const BIGNUM* p, const BIGNUM* q,
                std::string& error)
{
  std::unique_ptr<BN_CTX, CtxFree> ctx(BN_CTX_secure_new());
  Bn product(BN_new()), pm1(BN_new()), qm1(BN_new()), ed(BN_new()), rest(BN_new());
  if (!ctx || !product || !pm1 || !qm1 || !ed || !rest) {
    error = "out of memory";
    return false;
  }
  if (!BN_is_odd(e) || BN_is_one(e) || BN_cmp(e, n) >= 0 || BN_is_zero(d) || BN_cmp(d, n) >= 0 ||
      BN_num_bits(p) < 2 || BN_num_bits(q) < 2) {
    error = "the numbers are out of range";
    return false;
  }
  if (!BN_mul(product.get(), p, q, ctx.get()) || BN_cmp(product.get(), n) != 0) {
    error = "p and q do not make n";
    return false;
  }
  BN_copy(pm1.get(), p);
  BN_copy(qm1.get(), q);
  BN_sub_word(pm1.get(), 1);
  BN_sub_word(qm1.get(), 1);
  if (!BN_mul(ed.get(), e, d, ctx.get())) {
    error = "out of memory";
    return false;
  }
  for (const BIGNUM* m : {pm1.get(), qm1.get()}) {
    if (!BN_mod(rest.get(), ed.get(), m, ctx.get()) || !BN_is_one(rest.get())) {
      error = "d is not the inverse of e";
      return false;
    }
  }
  if (BN_check_prime(p, ctx.get(), nullptr) != 1 || BN_check_prime(q, ctx.get(), nullptr) != 1) {
    error = "p or q is not prime";
    return false;
  }
  return true;
}

std::string configFolder()
{
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config && config[0] == '/') return config;
  const char* home = std::getenv("HOME");
  return std::string(home && home[0] == '/' ? home : "/tmp") + "/.config";
}

bool makeFolderChain(const std::string& folder)
{
  for (std::size_t at = folder.find('/', 1);; at = folder.find('/', at + 1)) {
    const std::string part = folder.substr(0, at);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    if (at == std::string::npos) return true;
  }
}

// The file's text, read without following a link; false with the reason.
bool readStored(const std::string& path, std::string& text, std::string& reason)
{
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    reason = errno == ELOOP ? "it is a symbolic link" : std::strerror(errno);
    return false;
  }
  struct stat info {};
  bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  if (!ok) reason = "it is no regular file";
  if (ok && static_cast<std::size_t>(info.st_size) > cMaxTextBytes) {
    ok = false;
    reason = "it is too long";
  }
  while (ok) {
    char piece[4096];
    const ssize_t got = ::read(fd, piece, sizeof piece);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      ok = false;
      reason = std::strerror(errno);
    }
    if (got <= 0) break;
    text.append(piece, static_cast<std::size_t>(got));
    if (text.size() > cMaxTextBytes) {
      ok = false;
      reason = "it is too long";
    }
  }
  ::close(fd);
  return ok;
}

// Writes the text under a fresh name beside `path` and links it to `path`,
// which fails rather than replace or follow anything there.
bool storeExclusively(const std::string& path, const std::string& text, std::string& reason)
{
  std::string temporary = path + ".XXXXXX";
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) {
    reason = std::strerror(errno);
    return false;
  }
  const std::string line = text + "\n";
  bool ok = ::fchmod(fd, 0600) == 0 && ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size()) &&
            ::fsync(fd) == 0;
  if (!ok) reason = std::strerror(errno);
  ::close(fd);
  if (ok && ::link(temporary.c_str(), path.c_str()) != 0) {
    ok = false;
    reason = std::strerror(errno);
  }
  ::unlink(temporary.c_str());
  return ok;
}

}  // namespace

HostKey HostKey::generate()
{
  HostKey key;
  std::unique_ptr<EVP_PKEY, PkeyFree> made(EVP_RSA_gen(cNewModulusBits));
  BIGNUM* raw[5] = {};
  const char* names[5] = {OSSL_PKEY_PARAM_RSA_E, OSSL_PKEY_PARAM_RSA_N, OSSL_PKEY_PARAM_RSA_D,
                          OSSL_PKEY_PARAM_RSA_FACTOR1, OSSL_PKEY_PARAM_RSA_FACTOR2};
  bool ok = made != nullptr;
  for (int i = 0; ok && i < 5; ++i) ok = EVP_PKEY_get_bn_param(made.get(), names[i], &raw[i]) == 1;
  Bn numbers[5];
  for (int i = 0; i < 5; ++i) numbers[i].reset(raw[i]);
  if (!ok) {
    HX_LOG(hx::LogError) << "Could not generate an SFTP host key";
    return key;
  }
  std::string record;
  putString(record, cKeyType);
  for (const Bn& n : numbers) putNumber(record, n.get());
  key.mText = toBase64(record);
  key.mModulusBits = BN_num_bits(numbers[1].get());
  key.mFingerPrint = fingerPrintOf(numbers[0].get(), numbers[1].get(), key.mModulusBits);
  OPENSSL_cleanse(record.data(), record.size());
  return key;
}

HostKey HostKey::fromText(std::string_view base64, std::string& error)
{
  if (base64.size() > cMaxTextBytes) {
    error = "the text is too long";
    return {};
  }
  std::string record;
  if (!fromBase64(base64, record, error)) return {};
  HostKey key = fromRecord(record, error);
  OPENSSL_cleanse(record.data(), record.size());
  return key;
}

HostKey HostKey::fromRecord(std::string_view record, std::string& error)
{
  if (record.size() > cMaxRecordBytes) {
    error = "the record is too long";
    return {};
  }
  RecordReader reader(record);
  std::string_view type;
  if (!reader.string(type) || type != cKeyType) {
    error = "the record is no RSA key";
    return {};
  }
  Bn e, n, d, p, q;
  if (!reader.number(e, "e", error) || !reader.number(n, "n", error) || !reader.number(d, "d", error) ||
      !reader.number(p, "p", error) || !reader.number(q, "q", error))
    return {};
  if (!reader.atEnd()) {
    error = "bytes follow the key";
    return {};
  }
  const int bits = BN_num_bits(n.get());
  if (bits < cMinModulusBits || bits > cMaxModulusBits) {
    error = "the modulus has " + std::to_string(bits) + " bits";
    return {};
  }
  if (!consistent(e.get(), n.get(), d.get(), p.get(), q.get(), error)) return {};
  HostKey key;
  key.mModulusBits = bits;
  key.mFingerPrint = fingerPrintOf(e.get(), n.get(), bits);
  if (key.mFingerPrint.empty()) {
    error = "no MD5 digest";
    return {};
  }
  // The stored form is always the canonical text, whatever line breaks the
  // input had.
  key.mText = toBase64(std::string(record));
  return key;
}

std::string HostKey::defaultPath() { return configFolder() + "/norvale/" + cFileName; }

HostKey HostKey::loadOrCreate(const std::string& path)
{
  std::string text, reason;
  const bool present = readStored(path, text, reason);
  if (present) {
    HostKey stored = fromText(text, reason);
    OPENSSL_cleanse(text.data(), text.size());
    if (!stored.empty()) return stored;
  }
  const bool missing = !present && reason == std::strerror(ENOENT);
  if (!missing) HX_LOG(hx::LogWarning) << "The SFTP host key " << path << " cannot be used (" << reason << "); it is replaced by a new one";
  HostKey made = generate();
  if (made.empty()) return made;
  const std::size_t slash = path.rfind('/');
  if (slash != std::string::npos && slash > 0) makeFolderChain(path.substr(0, slash));
  // The entry there (a damaged file or a planted link) goes; the link
  // itself, not what it names.
  if (!missing) ::unlink(path.c_str());
  if (!storeExclusively(path, made.text(), reason)) {
    // Another process of this user may have stored its key meanwhile.
    std::string again, ignored;
    if (readStored(path, again, ignored)) {
      HostKey theirs = fromText(again, ignored);
      if (!theirs.empty()) return theirs;
    }
    HX_LOG(hx::LogError) << "Could not store the SFTP host key " << path << ": " << reason;
  }
  return made;
}

}  // namespace service::ftp
