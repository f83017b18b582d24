// Any bytes as a downloaded package archive, through the acceptance and the
// supply: the version from the zip comment, the signature check (the bytes
// are signed by the trusted key, so that the unpacking is reached as well),
// the move into the version folder and the unpacking through a temporary
// folder. Nothing may crash, and nothing may appear outside the package's
// folder, nor any symbolic link.
#include "ScratchFolder.h"
#include "startup/Item.h"
#include "update/GenericUpdate.h"
#include "update/private/PackageSignature.h"

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <stdlib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

struct Sandbox {
  Sandbox()
  {
    // Every input writes, unpacks and removes a package (see
    // ScratchFolder.h).
    std::string pattern = fuzzing::scratchFolder() + "/fuzz-package-XXXXXX";
    if (!::mkdtemp(pattern.data())) std::abort();
    folder = pattern;
    if (fuzzing::scratchInMemory()) {
      static std::string made;
      made = folder;
      std::atexit([] {
        std::error_code ignored;
        fs::remove_all(made, ignored);
      });
    }
    EVP_PKEY_CTX* context = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
    if (!context || EVP_PKEY_keygen_init(context) != 1 || EVP_PKEY_keygen(context, &key) != 1) std::abort();
    EVP_PKEY_CTX_free(context);
    const std::string keyFile = folder + "/keys.pem";
    BIO* out = BIO_new_file(keyFile.c_str(), "w");
    if (!out || PEM_write_bio_PUBKEY(out, key) != 1) std::abort();
    BIO_free(out);
    service::PackageSignature::setTrustedKeyFile(keyFile);
  }
  std::string sign(const std::string& bytes) const
  {
    std::string signature(64, '\0');
    std::size_t size = signature.size();
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    EVP_DigestSignInit(context, nullptr, nullptr, nullptr, key);
    EVP_DigestSign(context, reinterpret_cast<unsigned char*>(signature.data()), &size,
                   reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    EVP_MD_CTX_free(context);
    return signature;
  }

  std::string folder;
  EVP_PKEY* key = nullptr;
};

void write(const std::string& path, const std::string& bytes)
{
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
  static const Sandbox sandbox;
  const std::string repository = sandbox.folder + "/repo/";
  const std::string package = repository + "pkg/";
  const std::string download = package + "$(version)/";
  std::error_code error;
  fs::remove_all(repository, error);
  fs::create_directories(download);

  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::string archive = download + "pkg.zip";
  write(archive, bytes);
  write(archive + ".sig", sandbox.sign(bytes));

  const SmartPtr<tirem::Item> item =
      tirem::Item::create(nullptr, download + "run.sh", "https://updates.invalid/pkg.zip", "*", "*", {});
  service::GenericUpdate updater;
  const SmartPtr<service::GenericUpdate::ItemPaths> record =
      service::GenericUpdate::createItemPathsFromItem(*item, *item, nullptr);
  hx::ErrorID result = hx::sl_GeneralException;
  updater.onArchiveDownloaded(archive, record, item, [&result](hx::ErrorID answer) { result = answer; });
  if (result == hx::NoError) updater.supplyMissingItem(record);

  for (const auto& entry : fs::recursive_directory_iterator(sandbox.folder, error)) {
    if (fs::is_symlink(entry.symlink_status())) std::abort();
    const std::string path = entry.path().string();
    const bool inside = path.rfind(package, 0) == 0 || path + "/" == repository || path + "/" == package ||
                        path == sandbox.folder + "/keys.pem";
    if (!inside) std::abort();
  }
  return 0;
}
