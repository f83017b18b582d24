#pragma once
// Packages as the update repository serves them, made by the tests: zip
// archives with a version comment (entries of any name, symbolic-link
// entries too), Ed25519 key pairs written as PEM files, and detached
// signatures of files.
#include "support/FileTesting.h"

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <minizip/zip.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace service::testing {

struct ZipEntry {
  std::string name;
  std::string content;
  bool link = false;  // a symbolic link to `content`
  bool executable = false;  // mode 0755 instead of 0644
};

inline void writeFile(const std::string& path, const std::string& bytes)
{
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

using norvale::testing::readFile;

// Writes a zip archive whose global comment is `comment` (none when empty).
inline void makeZip(const std::string& path, const std::vector<ZipEntry>& entries, const std::string& comment)
{
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  zipFile archive = zipOpen(path.c_str(), APPEND_STATUS_CREATE);
  ASSERT_NE(archive, nullptr) << path;
  for (const ZipEntry& entry : entries) {
    zip_fileinfo info{};
    info.external_fa =
        static_cast<uLong>(entry.link ? (S_IFLNK | 0777) : (S_IFREG | (entry.executable ? 0755 : 0644))) << 16;
    // Made on Unix, so that the mode in the external attributes counts.
    const uLong madeOnUnix = (3u << 8) | 20u;
    ASSERT_EQ(zipOpenNewFileInZip4(archive, entry.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                   Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr,
                                   0, madeOnUnix, 0),
              ZIP_OK);
    ASSERT_EQ(zipWriteInFileInZip(archive, entry.content.data(), static_cast<unsigned>(entry.content.size())), ZIP_OK);
    ASSERT_EQ(zipCloseFileInZip(archive), ZIP_OK);
  }
  ASSERT_EQ(zipClose(archive, comment.empty() ? nullptr : comment.c_str()), ZIP_OK);
}

// A script entry as the packages carry it: its version on a "#version="
// line.
inline ZipEntry scriptEntry(const std::string& name, const std::string& version)
{
  return {name, "#!/bin/sh\n#version=" + version + "\necho started\n"};
}

class SigningKey {
public:
  SigningKey()
  {
    EVP_PKEY_CTX* context = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
    EVP_PKEY* key = nullptr;
    if (context && EVP_PKEY_keygen_init(context) == 1) EVP_PKEY_keygen(context, &key);
    EVP_PKEY_CTX_free(context);
    mKey.reset(key, EVP_PKEY_free);
  }

  void writePublic(const std::string& path) const { write(path, false); }
  // PKCS#8, as the local service reads it.
  void writePrivate(const std::string& path) const { write(path, true); }

  std::string sign(const std::string& bytes) const
  {
    std::string signature(64, '\0');
    std::size_t size = signature.size();
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    const bool ok = EVP_DigestSignInit(context, nullptr, nullptr, nullptr, mKey.get()) == 1 &&
                    EVP_DigestSign(context, reinterpret_cast<unsigned char*>(signature.data()), &size,
                                   reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()) == 1;
    EVP_MD_CTX_free(context);
    EXPECT_TRUE(ok);
    return signature;
  }
  // Puts the signature of the file beside it, as "<file>.sig".
  void signFile(const std::string& path) const { writeFile(path + ".sig", sign(readFile(path))); }

private:
  void write(const std::string& path, bool secret) const
  {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    BIO* out = BIO_new_file(path.c_str(), "w");
    ASSERT_NE(out, nullptr);
    const int written = secret ? PEM_write_bio_PrivateKey(out, mKey.get(), nullptr, nullptr, 0, nullptr, nullptr)
                               : PEM_write_bio_PUBKEY(out, mKey.get());
    BIO_free(out);
    ASSERT_EQ(written, 1);
  }

  std::shared_ptr<EVP_PKEY> mKey;
};

}  // namespace service::testing
