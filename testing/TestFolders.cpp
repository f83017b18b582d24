#include "TestFolders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace norvale::testing {
namespace {
std::string gFolder;
std::string gBase;

const std::string& base()
{
  if (gBase.empty()) {
    const char* tmp = std::getenv("NORVALE_TEST_TMP");
    if (!tmp || !*tmp) tmp = "/tmp";
    std::string pattern = std::string(tmp) + "/norvale-test-XXXXXX";
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create the test folder");
    gBase = pattern;
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(gBase, ec);
    });
  }
  return gBase;
}
}  // namespace

const std::string& testFolder() { return gFolder; }

void enterTestFolder()
{
  static unsigned counter = 0;
  gFolder = base() + "/t" + std::to_string(++counter);
  namespace fs = std::filesystem;
  const struct { const char* var; const char* sub; } dirs[] = {
      {"NORVALE_ROOT", "root"}, {"HOME", "home"},      {"XDG_CONFIG_HOME", "config"},
      {"XDG_DATA_HOME", "data"}, {"TMPDIR", "tmp"},
  };
  for (const auto& d : dirs) {
    const std::string path = gFolder + "/" + d.sub;
    fs::create_directories(path);
    setenv(d.var, path.c_str(), 1);
  }
}

void leaveTestFolder()
{
  std::error_code ec;
  if (!gFolder.empty()) std::filesystem::remove_all(gFolder, ec);
  gFolder.clear();
}

namespace {
class FolderListener : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override { enterTestFolder(); }
  void OnTestEnd(const ::testing::TestInfo&) override { leaveTestFolder(); }
};
}  // namespace

void giveEachTestItsFolder()
{
  ::testing::UnitTest::GetInstance()->listeners().Append(new FolderListener);
}

}  // namespace norvale::testing
