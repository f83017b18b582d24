// A remote-process record is read from the all-users store, which every
// process of the computer may write: the input's lines become the values of
// the record's keys (pid, creator, custom, path, host, finish, local_url),
// and the record must read without fault whatever they hold.
#include "remote_process/PsInfo.h"
// Qt last: its keyword macros would rename the signals' emit.
#include "io/SettingsPersister.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

namespace {

std::string& storeFolder()
{
  static std::string folder;
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
  char folder[] = "/tmp/fuzz-ps-record-XXXXXX";
  if (::mkdtemp(folder) == nullptr) return 0;
  ::setenv("NORVALE_ROOT", folder, 1);
  // The store goes with the run: libFuzzer ends through exit().
  storeFolder() = folder;
  std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(storeFolder(), ignored);
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
  static const boost::shared_ptr<SettingsPersister> store = SettingsPersister::createAllUserSettings("tirem");
  std::istringstream lines(std::string(reinterpret_cast<const char*>(data), size));
  const service::PsInfo record = service::PsInfo::create("fuzzed");
  for (const char* key : {"pid", "creator", "custom", "path", "host", "finish", "local_url"}) {
    std::string value;
    if (!std::getline(lines, value)) {
      store->remove(QString::fromStdString(record.entryPath(key)));
      continue;
    }
    store->setValue(record.entryPath(key), QVariant(QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size()))));
  }
  service::PsInfo read = service::PsInfo::createFrom(store, "fuzzed");
  (void)read.group();
  return 0;
}
