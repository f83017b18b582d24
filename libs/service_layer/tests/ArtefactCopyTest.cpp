#include "startup/ArtefactCopy.h"
#include "startup/ComponentInfo.h"
#include "startup/ProductInfo.h"
#include "startup/unix/RepositoryFiles.h"

#include "io/Path.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

std::string readAll(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::string& path, const std::string& content)
{
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

std::vector<std::string> entriesOf(const std::string& folder)
{
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

mode_t modeOf(const std::string& path)
{
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

class ArtefactCopy : public ::testing::Test {
protected:
  void SetUp() override
  {
    mRoot = std::getenv("NORVALE_ROOT");
    mTmp = std::string(std::getenv("TMPDIR")) + "/";
    mSource = mTmp + "src/program";
    writeFile(mSource, "program bytes");
  }

  std::string mRoot;
  std::string mTmp;
  std::string mSource;
};

TEST_F(ArtefactCopy, MissingSourceLeavesTheResultPathUntouched)
{
  for (const std::string& source : {mTmp + "none", mTmp + "src", mTmp + "src/"}) {
    std::string result = "untouched";
    EXPECT_EQ(tirem::tryCopyArtefakt(mTmp + "dest/", source, "x", &result), hx::hx_FileDoesNotExists) << source;
    EXPECT_EQ(result, "untouched");
    EXPECT_EQ(tirem::tryCopyArtefakt(mTmp + "dest/", source, &result), hx::hx_FileDoesNotExists) << source;
    EXPECT_EQ(result, "untouched");
  }
  EXPECT_FALSE(fs::exists(mTmp + "dest"));
}

TEST_F(ArtefactCopy, FreshCopyIntoNewFoldersOf0755)
{
  // A parent open to everybody must not hand its mode to the new folders.
  const std::string parent = mTmp + "open/";
  fs::create_directories(parent);
  ::chmod(parent.c_str(), 0777);
  const std::string folder = parent + "a/b/";
  std::string result;
  ASSERT_EQ(tirem::tryCopyArtefakt(folder, mSource, &result), hx::NoError);
  EXPECT_EQ(result, folder + "program");
  EXPECT_EQ(readAll(result), "program bytes");
  EXPECT_EQ(modeOf(parent + "a"), 0755u);
  EXPECT_EQ(modeOf(parent + "a/b"), 0755u);
  EXPECT_EQ(modeOf(parent), 0777u);
  EXPECT_EQ(fs::last_write_time(result), fs::last_write_time(mSource));
  EXPECT_EQ(entriesOf(folder), std::vector<std::string>{"program"});

  // The same file again is found by size and date.
  result.clear();
  EXPECT_EQ(tirem::tryCopyArtefakt(folder, mSource, &result), hx::sl_ObjectExists);
  EXPECT_EQ(result, folder + "program");

  // A folder without its final separator, and a name of the caller's.
  EXPECT_EQ(tirem::tryCopyArtefakt(parent + "c", mSource, "renamed", &result), hx::NoError);
  EXPECT_EQ(result, parent + "c/renamed");
  EXPECT_EQ(readAll(result), "program bytes");
  EXPECT_EQ(tirem::tryCopyArtefakt(parent + "d/", mSource, "other", nullptr), hx::NoError);
  EXPECT_TRUE(fs::exists(parent + "d/other"));
}

TEST_F(ArtefactCopy, ChangedSourceReplacesTheCopy)
{
  const std::string folder = mTmp + "dest/";
  ASSERT_EQ(tirem::tryCopyArtefakt(folder, mSource, nullptr), hx::NoError);
  writeFile(mSource, "a longer version of the program");
  std::string result;
  EXPECT_EQ(tirem::tryCopyArtefakt(folder, mSource, &result), hx::NoError);
  EXPECT_EQ(readAll(folder + "program"), "a longer version of the program");
  EXPECT_EQ(entriesOf(folder), std::vector<std::string>{"program"});
}

TEST_F(ArtefactCopy, FileNamesThatLeaveTheFolderAreRefused)
{
  const std::string folder = mTmp + "dest/";
  for (const char* name : {"", ".", "..", "../escaped", "sub/name"}) {
    std::string result = "untouched";
    EXPECT_EQ(tirem::tryCopyArtefakt(folder, mSource, name, &result), hx::tirem_InvalidParameter) << name;
    EXPECT_EQ(result, "untouched");
  }
  EXPECT_EQ(tirem::tryCopyArtefakt("", mSource, nullptr), hx::tirem_InvalidParameter);
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_FALSE(fs::exists(mTmp + "escaped"));
}

TEST_F(ArtefactCopy, FolderThatCannotBeMadeGivesItsError)
{
  writeFile(mTmp + "blocked", "a file where a folder should be");
  std::string result;
  EXPECT_EQ(tirem::tryCopyArtefakt(mTmp + "blocked/dest/", mSource, &result), hx::hx_IsNoDirectory);
  EXPECT_EQ(result, mSource);
}

// Runs the copy in a child whose files may not grow beyond a few kilobytes,
// so that it fails midway as on a full disk.
hx::ErrorID copyWithSmallFileLimit(const std::string& folder, const std::string& source, std::string& result)
{
  int channel[2];
  if (::pipe(channel) != 0) return hx::sl_GeneralException;
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(channel[0]);
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{8192, 8192};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    std::string path = "none";
    const std::int32_t rc = tirem::tryCopyArtefakt(folder, source, &path);
    const bool sent = ::write(channel[1], &rc, sizeof rc) == sizeof rc &&
                      ::write(channel[1], path.data(), path.size()) == static_cast<ssize_t>(path.size());
    ::_exit(sent ? 0 : 1);
  }
  ::close(channel[1]);
  std::int32_t rc = -1;
  const bool got = ::read(channel[0], &rc, sizeof rc) == sizeof rc;
  result.clear();
  char buffer[512];
  for (ssize_t n; (n = ::read(channel[0], buffer, sizeof buffer)) > 0;) result.append(buffer, n);
  ::close(channel[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!got || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return hx::sl_GeneralException;
  return static_cast<hx::ErrorID>(rc);
}

TEST_F(ArtefactCopy, CopyFailingMidwayLeavesNoPartialFile)
{
  const std::string big(64 * 1024, 'b');
  writeFile(mSource, big);
  struct Case {
    const char* earlier;  // the target before the copy, or null
    bool reported;        // NoError with the target, else an error
  };
  const Case cases[] = {{nullptr, false}, {"earlier program", true}};
  for (const Case& c : cases) {
    const std::string folder = mTmp + (c.earlier ? "existing/" : "fresh/");
    fs::create_directories(folder);
    if (c.earlier) writeFile(folder + "program", c.earlier);
    std::string result;
    const hx::ErrorID rc = copyWithSmallFileLimit(folder, mSource, result);
    ASSERT_NE(rc, hx::sl_GeneralException) << "the child did not report";
    if (c.reported) {
      EXPECT_EQ(rc, hx::NoError);
      EXPECT_EQ(result, folder + "program");
      EXPECT_EQ(readAll(folder + "program"), c.earlier);
      EXPECT_EQ(entriesOf(folder), std::vector<std::string>{"program"});
    } else {
      EXPECT_NE(rc, hx::NoError);
      EXPECT_EQ(result, mSource);
      EXPECT_TRUE(entriesOf(folder).empty());
    }
  }
  // Without the limit the same copy succeeds.
  std::string result;
  EXPECT_EQ(tirem::tryCopyArtefakt(mTmp + "fresh/", mSource, &result), hx::NoError);
  EXPECT_EQ(readAll(result), big);
}

TEST_F(ArtefactCopy, CopyIntoTheRepository)
{
  hx::io::Path::Init();
  const tirem::ProductInfo product("acme.tool", tirem::release, "");
  tirem::ComponentInfo component;
  component.mComponent = tirem::artifacts;
  component.mVersion = tirem::VersionInfo("2.1");
  const std::string location = product.getRepositoryLocation(component);
  std::string result;
  EXPECT_EQ(tirem::tryCopyArtefaktIntoRepository(product, component, mSource, &result), hx::NoError);
  EXPECT_EQ(result, location + "program");
  EXPECT_EQ(location, tirem::ProductInfo::getRepositoryRoot() + "acme.tool/artifacts/release/2.1.0.0/");
  EXPECT_EQ(tirem::tryCopyArtefaktIntoRepository(product, component, mSource, "named", &result), hx::NoError);
  EXPECT_EQ(result, location + "named");
  EXPECT_EQ(tirem::tryCopyArtefaktIntoRepository(product, component, mSource, &result), hx::sl_ObjectExists);
}

// Reports another owner for one entry.
class ForeignOwner : public tirem::platform::RepositoryFiles {
public:
  explicit ForeignOwner(std::string path) : mPath(std::move(path)) {}
  bool status(const std::string& path, tirem::platform::EntryStatus& out) override
  {
    if (!RepositoryFiles::status(path, out)) return false;
    if (path == mPath) out.owner = 4242;
    return true;
  }

private:
  std::string mPath;
};

class ProcessPath : public ArtefactCopy {
protected:
  void SetUp() override
  {
    ArtefactCopy::SetUp();
    hx::io::Path::Init();
    mSaved = hx::io::Path::mProcessPathWithName;
    hx::io::Path::mProcessPathWithName = mSource;
    ::chmod(mRoot.c_str(), 0755);
    // The program file is no bundle and not this executable: its version
    // is the fallback version.
    mCopy = tirem::ProductInfo::getGlobalRoot() + "Common/tirem_app/release/15.0.0.0/program";
  }
  void TearDown() override
  {
    hx::io::Path::mProcessPathWithName = mSaved;
    tirem::platform::setRepositoryFiles(nullptr);
  }

  std::string mSaved;
  std::string mCopy;
};

TEST_F(ProcessPath, RunsTheRepositoryCopy)
{
  EXPECT_EQ(tirem::getProcessPathFromWithinRepository(), mCopy);
  EXPECT_EQ(readAll(mCopy), "program bytes");
  EXPECT_EQ(modeOf(mCopy) & 022, 0u);
  // Found again the next time.
  EXPECT_EQ(tirem::getProcessPathFromWithinRepository(), mCopy);
}

TEST_F(ProcessPath, OwnPathWhenNoCopyCanBeMade)
{
  writeFile(mRoot + "/Users", "a file where the shared folders should be");
  EXPECT_EQ(tirem::getProcessPathFromWithinRepository(), mSource);
}

TEST_F(ProcessPath, OwnPathWhenOthersCouldHaveChangedTheCopy)
{
  ASSERT_EQ(tirem::getProcessPathFromWithinRepository(), mCopy);
  const std::string common = tirem::ProductInfo::getGlobalRoot() + "Common";
  const std::string shared = mRoot + "/Users/Shared";

  ::chmod(common.c_str(), 0777);
  EXPECT_EQ(tirem::getProcessPathFromWithinRepository(), mSource) << "folder writable by others";
  ::chmod(common.c_str(), 0775);
  EXPECT_EQ(tirem::getProcessPathFromWithinRepository(), mSource) << "folder writable by the group";
  ::chmod(common.c_str(), 0755);
  ::chmod(mRoot.c_str(), 0757);
  EXPECT_EQ(tirem::getProcessPathFromWithinRepository(), mSource) << "root writable by others";
  ::chmod(mRoot.c_str(), 0755);
  ::chmod(mCopy.c_str(), 0757);
  EXPECT_EQ(tirem::getProcessPathFromWithinRepository(), mSource) << "file writable by others";
  ::chmod(mCopy.c_str(), 0755);
  ASSERT_EQ(tirem::getProcessPathFromWithinRepository(), mCopy);

  ForeignOwner foreign(shared);
  tirem::platform::setRepositoryFiles(&foreign);
  EXPECT_EQ(tirem::getProcessPathFromWithinRepository(), mSource) << "folder of another user";
  ForeignOwner foreignFile(mCopy);
  tirem::platform::setRepositoryFiles(&foreignFile);
  EXPECT_EQ(tirem::getProcessPathFromWithinRepository(), mSource) << "file of another user";
  tirem::platform::setRepositoryFiles(nullptr);

  // A folder of the chain that is a symbolic link.
  const std::string product = tirem::ProductInfo::getGlobalRoot();
  const std::string elsewhere = mRoot + "/elsewhere";
  fs::rename(product.substr(0, product.size() - 1), elsewhere);
  fs::create_directory_symlink(elsewhere, product.substr(0, product.size() - 1));
  EXPECT_EQ(tirem::getProcessPathFromWithinRepository(), mSource) << "link in the chain";
}

}  // namespace
