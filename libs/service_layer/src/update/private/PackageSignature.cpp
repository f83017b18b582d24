#include "update/private/PackageSignature.h"

#include "io/Path.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <mutex>
#include <vector>

namespace service {

std::string PackageSignature::mTrustedKeyFile;

namespace {

void setReason(std::string* why, const std::string& reason)
{
  if (why) *why = reason;
}

// The whole file, mapped read-only; an archive may be far larger than what
// one would copy into memory.
class MappedFile {
public:
  explicit MappedFile(const std::string& path)
  {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
      mSize = static_cast<std::size_t>(st.st_size);
      mReadable = true;
      if (mSize > 0) {
        void* data = ::mmap(nullptr, mSize, PROT_READ, MAP_PRIVATE, fd, 0);
        if (data == MAP_FAILED)
          mReadable = false;
        else
          mData = data;
      }
    }
    ::close(fd);
  }
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  ~MappedFile()
  {
    if (mData) ::munmap(mData, mSize);
  }
  bool readable() const { return mReadable; }
  const unsigned char* data() const
  {
    static const unsigned char empty = 0;
    return mData ? static_cast<const unsigned char*>(mData) : &empty;
  }
  std::size_t size() const { return mSize; }

private:
  void* mData = nullptr;
  std::size_t mSize = 0;
  bool mReadable = false;
};

using SharedKey = std::shared_ptr<EVP_PKEY>;

// The keys of a key file's text (PEM), up to its first block that is no
// public key; keys of other kinds are skipped.
std::vector<SharedKey> parseTrustedKeys(const std::string& text)
{
  std::vector<SharedKey> keys;
  BIO* in = BIO_new_mem_buf(text.data(), static_cast<int>(text.size()));
  if (!in) {
    ERR_clear_error();
    return keys;
  }
  while (EVP_PKEY* key = PEM_read_bio_PUBKEY(in, nullptr, nullptr, nullptr)) {
    SharedKey held(key, EVP_PKEY_free);
    if (EVP_PKEY_id(key) == EVP_PKEY_ED25519) keys.push_back(std::move(held));
  }
  // The end of the text reads as a "no start line" error.
  ERR_clear_error();
  BIO_free(in);
  return keys;
}

// The whole file; empty when it cannot be opened or read.
std::string fileText(const std::string& file)
{
  std::string text;
  // O_NONBLOCK: a FIFO planted under the name must not block the check.
  const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return text;
  char buffer[4096];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
  ::close(fd);
  return text;
}

// Setting up the decoders for a key costs many times the signature check,
// and every archive is checked, so the keys parsed from a file's text are
// kept with that text. The file is still read at every verification and
// parsed again whenever its name or bytes differ from the kept ones: a key
// file changed in any way counts from the next verification on.
std::vector<SharedKey> readTrustedKeys(const std::string& file)
{
  static std::mutex guard;
  static std::string keptFile;
  static std::string keptText;
  static std::vector<SharedKey> keptKeys;
  std::string text = fileText(file);
  const std::lock_guard<std::mutex> lock(guard);
  if (file != keptFile || text != keptText) {
    keptKeys = parseTrustedKeys(text);
    keptFile = file;
    keptText = std::move(text);
  }
  return keptKeys;
}

bool verifiedBy(EVP_PKEY* key, const MappedFile& archive, const MappedFile& signature)
{
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  if (!context) return false;
  // Ed25519 signs the message itself, in one pass: no digest is named.
  const bool ok = EVP_DigestVerifyInit(context, nullptr, nullptr, nullptr, key) == 1 &&
                  EVP_DigestVerify(context, signature.data(), signature.size(), archive.data(), archive.size()) == 1;
  EVP_MD_CTX_free(context);
  ERR_clear_error();
  return ok;
}

}  // namespace

void PackageSignature::setTrustedKeyFile(const std::string& path)
{
  mTrustedKeyFile = path;
}

std::string PackageSignature::trustedKeyFile()
{
  return mTrustedKeyFile.empty() ? hx::io::getApplicationDirectory() + cDefaultKeyFileName : mTrustedKeyFile;
}

std::string PackageSignature::signaturePath(const std::string& archivePath)
{
  return archivePath + cSignatureSuffix;
}

bool PackageSignature::verify(const std::string& archivePath, std::string* why)
{
  const std::string keyFile = trustedKeyFile();
  const std::vector<SharedKey> keys = readTrustedKeys(keyFile);
  if (keys.empty()) {
    setReason(why, "no trusted Ed25519 key in '" + keyFile + "'");
    return false;
  }
  const MappedFile signature(signaturePath(archivePath));
  if (!signature.readable()) {
    setReason(why, "no signature");
    return false;
  }
  if (signature.size() != cSignatureSize) {
    setReason(why, "the signature is not " + std::to_string(cSignatureSize) + " bytes");
    return false;
  }
  const MappedFile archive(archivePath);
  if (!archive.readable()) {
    setReason(why, "the archive cannot be read");
    return false;
  }
  for (const SharedKey& key : keys)
    if (verifiedBy(key.get(), archive, signature)) return true;
  setReason(why, "the signature is not that of a trusted key");
  return false;
}

}  // namespace service
