// The supply of a downloaded package: its signature verified and its 2000
// entries unpacked through a temporary folder into the version folder,
// against Info-ZIP's `unzip -q` of the same archive into a fresh folder.
#include "update/GenericUpdate.h"
#include "update/private/PackageSignature.h"

#include <benchmark/benchmark.h>

#include <minizip/zip.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int cEntries = 2000;

struct Package {
  Package()
  {
    std::string pattern = (fs::temp_directory_path() / "bench-package-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) std::abort();
    folder = pattern;
    archive = folder + "/pkg.zip";
    zipFile zip = zipOpen(archive.c_str(), APPEND_STATUS_CREATE);
    if (!zip) std::abort();
    for (int i = 0; i < cEntries; ++i) {
      const std::string name = "d" + std::to_string(i / 100) + "/f" + std::to_string(i) + ".txt";
      const std::string content(512 + i % 256, static_cast<char>('a' + i % 26));
      zip_fileinfo info{};
      zipOpenNewFileInZip(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                          Z_DEFAULT_COMPRESSION);
      zipWriteInFileInZip(zip, content.data(), static_cast<unsigned>(content.size()));
      zipCloseFileInZip(zip);
    }
    zipClose(zip, "15.0.0.1");

    EVP_PKEY* key = nullptr;
    EVP_PKEY_CTX* context = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
    if (!context || EVP_PKEY_keygen_init(context) != 1 || EVP_PKEY_keygen(context, &key) != 1) std::abort();
    EVP_PKEY_CTX_free(context);
    const std::string keyFile = folder + "/keys.pem";
    BIO* out = BIO_new_file(keyFile.c_str(), "w");
    PEM_write_bio_PUBKEY(out, key);
    BIO_free(out);
    std::ifstream in(archive, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string signature(64, '\0');
    std::size_t size = signature.size();
    EVP_MD_CTX* signing = EVP_MD_CTX_new();
    EVP_DigestSignInit(signing, nullptr, nullptr, nullptr, key);
    EVP_DigestSign(signing, reinterpret_cast<unsigned char*>(signature.data()), &size,
                   reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    EVP_MD_CTX_free(signing);
    EVP_PKEY_free(key);
    std::ofstream(archive + ".sig", std::ios::binary) << signature;
    service::PackageSignature::setTrustedKeyFile(keyFile);
  }
  ~Package()
  {
    std::error_code error;
    fs::remove_all(folder, error);
  }
  // A version folder below a fresh parent that exists, as in the
  // repository.
  std::string target(int run) const
  {
    const std::string parent = folder + "/out" + std::to_string(run) + "/";
    fs::create_directories(parent);
    return parent + "15.0.0.1/";
  }

  std::string folder;
  std::string archive;
};

const Package& package()
{
  static const Package made;
  return made;
}

void clear(const std::string& folder)
{
  std::error_code error;
  fs::remove_all(fs::path(folder).parent_path().parent_path(), error);
}

// Runs `unpack` into a fresh version folder per iteration; the folder is
// made and removed outside the timing. `unpack` gives the failure's text,
// empty on success.
template <class Unpack>
void measure(benchmark::State& state, const Unpack& unpack)
{
  const Package& p = package();
  int run = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const std::string target = p.target(run++);
    state.ResumeTiming();
    if (const std::string failure = unpack(p, target); !failure.empty()) {
      state.SkipWithError(failure.c_str());
      break;
    }
    state.PauseTiming();
    clear(target);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * cEntries);
}

void BM_SupplyVerifyAndUnpack(benchmark::State& state)
{
  measure(state, [](const Package& p, const std::string& target) -> std::string {
    if (!service::PackageSignature::verify(p.archive, nullptr)) return "not verified";
    if (service::GenericUpdate::unpackOrCopy(target, p.archive, true) != hx::NoError) return "not unpacked";
    return {};
  });
}
BENCHMARK(BM_SupplyVerifyAndUnpack)->Unit(benchmark::kMillisecond);

void BM_InfoZipUnzip(benchmark::State& state)
{
  measure(state, [](const Package& p, const std::string& target) -> std::string {
    const char* arguments[] = {"unzip", "-q", "-o", p.archive.c_str(), "-d", target.c_str(), nullptr};
    pid_t child = -1;
    if (posix_spawnp(&child, "unzip", nullptr, nullptr, const_cast<char**>(arguments), environ) != 0 || child <= 0)
      return "unzip cannot be started";
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "unzip failed";
    return {};
  });
}
BENCHMARK(BM_InfoZipUnzip)->Unit(benchmark::kMillisecond);

}  // namespace
