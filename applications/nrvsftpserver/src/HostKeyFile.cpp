#include "HostKeyFile.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/pem.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace nsftp {
namespace {

constexpr std::string_view kKeyType = "ssh-rsa";
// A number of the largest accepted key, with room for its sign byte.
constexpr std::uint32_t kMaxNumberBytes = HostKeyFile::kMaxModulusBits / 8 + 1;
// Far more than the largest valid file; a larger one is refused unread.
constexpr off_t kMaxFileBytes = 6 * kMaxNumberBytes + 64;

struct BnFree {
  void operator()(BIGNUM* n) const { BN_clear_free(n); }
};
using Bn = std::unique_ptr<BIGNUM, BnFree>;

class Reader {
public:
  explicit Reader(std::string_view bytes) : mBytes(bytes) {}

  bool string(std::string_view& out, std::uint32_t limit)
  {
    if (mBytes.size() < 4) return false;
    const auto* p = reinterpret_cast<const unsigned char*>(mBytes.data());
    const std::uint32_t length = (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) |
                                 (std::uint32_t{p[2]} << 8) | std::uint32_t{p[3]};
    if (length > limit || length > mBytes.size() - 4) return false;
    out = mBytes.substr(4, length);
    mBytes.remove_prefix(4 + length);
    return true;
  }

  bool atEnd() const { return mBytes.empty(); }

private:
  std::string_view mBytes;
};

// An SSH mpint that must not be negative.
Bn readNumber(Reader& reader, const char* name, std::string& error)
{
  std::string_view bytes;
  if (!reader.string(bytes, kMaxNumberBytes)) {
    error = std::string("the number ") + name + " is cut off or too long";
    return nullptr;
  }
  if (!bytes.empty() && (static_cast<unsigned char>(bytes[0]) & 0x80) != 0) {
    error = std::string("the number ") + name + " is negative";
    return nullptr;
  }
  Bn number(BN_bin2bn(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()), nullptr));
  if (!number) error = "out of memory";
  return number;
}

void writeString(std::string& out, std::string_view bytes)
{
  const auto length = static_cast<std::uint32_t>(bytes.size());
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((length >> shift) & 0xff));
  out.append(bytes);
}

void writeNumber(std::string& out, const BIGNUM* number)
{
  const int size = BN_num_bytes(number);
  std::string bytes(static_cast<std::size_t>(size) + 1, '\0');
  BN_bn2bin(number, reinterpret_cast<unsigned char*>(bytes.data()) + 1);
  // A leading zero byte only where the top bit would read as a sign.
  if (size == 0 || (static_cast<unsigned char>(bytes[1]) & 0x80) == 0) bytes.erase(0, 1);
  writeString(out, bytes);
  OPENSSL_cleanse(bytes.data(), bytes.size());
}

Bn keyNumber(const EVP_PKEY* key, const char* name)
{
  BIGNUM* number = nullptr;
  if (EVP_PKEY_get_bn_param(key, name, &number) != 1) return nullptr;
  return Bn(number);
}

}  // namespace

void EvpKeyFree::operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
void SshKeyFree::operator()(ssh_key key) const { ssh_key_free(key); }

EvpKey HostKeyFile::decode(std::string_view bytes, std::string& error)
{
  Reader reader(bytes);
  std::string_view type;
  if (!reader.string(type, 64) || type != kKeyType) {
    error = "not an ssh-rsa key";
    return nullptr;
  }
  Bn e = readNumber(reader, "e", error);
  if (!e) return nullptr;
  Bn n = readNumber(reader, "n", error);
  if (!n) return nullptr;
  Bn d = readNumber(reader, "d", error);
  if (!d) return nullptr;
  Bn p = readNumber(reader, "p", error);
  if (!p) return nullptr;
  Bn q = readNumber(reader, "q", error);
  if (!q) return nullptr;
  if (!reader.atEnd()) {
    error = "bytes after the key";
    return nullptr;
  }
  const int bits = BN_num_bits(n.get());
  if (bits < kMinModulusBits || bits > kMaxModulusBits) {
    error = "a modulus of " + std::to_string(bits) + " bits (" + std::to_string(kMinModulusBits) + " to " +
            std::to_string(kMaxModulusBits) + " are accepted)";
    return nullptr;
  }
  if (!BN_is_odd(e.get()) || BN_is_one(e.get()) || BN_num_bits(e.get()) > 64 || BN_is_zero(d.get()) ||
      BN_cmp(d.get(), n.get()) >= 0 || BN_cmp(p.get(), BN_value_one()) <= 0 || BN_cmp(q.get(), BN_value_one()) <= 0) {
    error = "the numbers do not form an RSA key";
    return nullptr;
  }

  // The CRT numbers that OpenSSL wants and the file leaves out.
  std::unique_ptr<BN_CTX, decltype(&BN_CTX_free)> ctx(BN_CTX_secure_new(), BN_CTX_free);
  Bn product(BN_new()), pMinus1(BN_dup(p.get())), qMinus1(BN_dup(q.get()));
  Bn dmp1(BN_new()), dmq1(BN_new()), iqmp(BN_new());
  if (!ctx || !product || !pMinus1 || !qMinus1 || !dmp1 || !dmq1 || !iqmp) {
    error = "out of memory";
    return nullptr;
  }
  if (BN_mul(product.get(), p.get(), q.get(), ctx.get()) != 1 || BN_cmp(product.get(), n.get()) != 0) {
    error = "n is not the product of p and q";
    return nullptr;
  }
  if (BN_sub_word(pMinus1.get(), 1) != 1 || BN_sub_word(qMinus1.get(), 1) != 1 ||
      BN_mod(dmp1.get(), d.get(), pMinus1.get(), ctx.get()) != 1 ||
      BN_mod(dmq1.get(), d.get(), qMinus1.get(), ctx.get()) != 1 ||
      BN_mod_inverse(iqmp.get(), q.get(), p.get(), ctx.get()) == nullptr) {
    error = "the numbers do not form an RSA key";
    return nullptr;
  }

  std::unique_ptr<OSSL_PARAM_BLD, decltype(&OSSL_PARAM_BLD_free)> build(OSSL_PARAM_BLD_new(), OSSL_PARAM_BLD_free);
  if (!build || OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_RSA_N, n.get()) != 1 ||
      OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_RSA_E, e.get()) != 1 ||
      OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_RSA_D, d.get()) != 1 ||
      OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_RSA_FACTOR1, p.get()) != 1 ||
      OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_RSA_FACTOR2, q.get()) != 1 ||
      OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_RSA_EXPONENT1, dmp1.get()) != 1 ||
      OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_RSA_EXPONENT2, dmq1.get()) != 1 ||
      OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_RSA_COEFFICIENT1, iqmp.get()) != 1) {
    error = "out of memory";
    return nullptr;
  }
  std::unique_ptr<OSSL_PARAM, decltype(&OSSL_PARAM_free)> params(OSSL_PARAM_BLD_to_param(build.get()), OSSL_PARAM_free);
  std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> make(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr),
                                                                   EVP_PKEY_CTX_free);
  EVP_PKEY* made = nullptr;
  if (!params || !make || EVP_PKEY_fromdata_init(make.get()) != 1 ||
      EVP_PKEY_fromdata(make.get(), &made, EVP_PKEY_KEYPAIR, params.get()) != 1) {
    error = "the numbers do not form an RSA key";
    return nullptr;
  }
  EvpKey key(made);
  // e and d must undo each other; a file with a wrong d would give
  // signatures no client accepts.
  std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> check(EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr),
                                                                    EVP_PKEY_CTX_free);
  if (!check || EVP_PKEY_pairwise_check(check.get()) != 1) {
    error = "the numbers do not form an RSA key";
    return nullptr;
  }
  return key;
}

std::string HostKeyFile::encode(const EVP_PKEY* key)
{
  if (key == nullptr || EVP_PKEY_is_a(key, "RSA") != 1) return {};
  Bn e = keyNumber(key, OSSL_PKEY_PARAM_RSA_E), n = keyNumber(key, OSSL_PKEY_PARAM_RSA_N);
  Bn d = keyNumber(key, OSSL_PKEY_PARAM_RSA_D), p = keyNumber(key, OSSL_PKEY_PARAM_RSA_FACTOR1);
  Bn q = keyNumber(key, OSSL_PKEY_PARAM_RSA_FACTOR2);
  if (!e || !n || !d || !p || !q) return {};
  std::string out;
  writeString(out, kKeyType);
  for (const BIGNUM* number : {e.get(), n.get(), d.get(), p.get(), q.get()}) writeNumber(out, number);
  return out;
}

EvpKey HostKeyFile::readFile(const std::string& path, std::string& error)
{
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    error = "cannot read the host key file " + path + ": " + std::strerror(errno);
    return nullptr;
  }
  struct stat info {};
  std::string bytes;
  bool ok = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= kMaxFileBytes;
  if (ok) {
    bytes.resize(static_cast<std::size_t>(info.st_size));
    std::size_t got = 0;
    while (got < bytes.size()) {
      const ssize_t n = read(fd, bytes.data() + got, bytes.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    ok = got == bytes.size();
  }
  close(fd);
  if (!ok) {
    OPENSSL_cleanse(bytes.data(), bytes.size());
    error = "cannot read the host key file " + path + ": not a regular file of a key's size";
    return nullptr;
  }
  std::string reason;
  EvpKey key = decode(bytes, reason);
  OPENSSL_cleanse(bytes.data(), bytes.size());
  if (!key) error = "malformed host key file " + path + ": " + reason;
  return key;
}

SshKey HostKeyFile::toSshKey(const EVP_PKEY* key, std::string& error)
{
  // libssh imports keys from their PEM text; the text stays in memory that
  // is wiped when it is freed.
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_secmem()), BIO_free);
  if (!bio || PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) != 1) {
    error = "the host key cannot be prepared";
    return nullptr;
  }
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio.get(), &data);
  std::string pem(data, static_cast<std::size_t>(size));
  ssh_key imported = nullptr;
  const int rc = ssh_pki_import_privkey_base64(pem.c_str(), nullptr, nullptr, nullptr, &imported);
  OPENSSL_cleanse(pem.data(), pem.size());
  if (rc != SSH_OK || imported == nullptr) {
    error = "libssh does not take the host key";
    return nullptr;
  }
  return SshKey(imported);
}

}  // namespace nsftp
