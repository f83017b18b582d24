// Where an account other than root keeps its lock files, and which folders
// it trusts: the account's folders are stood in for by folders the test
// (root) makes and hands to a uid of its own.
#include "ForeignAccountLock.h"
#include "TestFolders.h"
#include "process/unix/LockFolders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using service::testing::cForeignAccount;
using service::unix_layer::LockFolders;

// Sets one variable for the test's span and puts the old value back.
class ScopedVariable {
public:
  explicit ScopedVariable(const char* name) : mName(name)
  {
    if (const char* old = std::getenv(name)) mOld = old;
  }
  ~ScopedVariable()
  {
    if (mOld) ::setenv(mName, mOld->c_str(), 1);
    else ::unsetenv(mName);
  }
  void set(const std::string& value) { ::setenv(mName, value.c_str(), 1); }

private:
  const char* mName;
  std::optional<std::string> mOld;
};

struct FolderSpec {
  uid_t owner;
  mode_t mode;
};

// A folder of the test with that owner and mode; its path.
std::string makeFolder(const std::string& name, FolderSpec spec)
{
  const std::string path = norvale::testing::testFolder() + "/" + name;
  std::filesystem::create_directories(path);
  EXPECT_EQ(::chown(path.c_str(), spec.owner, spec.owner), 0);
  EXPECT_EQ(::chmod(path.c_str(), spec.mode), 0);
  return path;
}

TEST(LockFolders, APrivateFolderIsARealFolderOfTheAccountThatNobodyElseWrites)
{
  const struct {
    const char* name;
    FolderSpec spec;
    bool isPrivate;
  } cases[] = {
      {"own0700", {cForeignAccount, 0700}, true},
      {"own0755", {cForeignAccount, 0755}, true},
      {"ownGroupWritable", {cForeignAccount, 0770}, false},
      {"ownShared", {cForeignAccount, 01777}, false},
      {"rootsFolder", {0, 0700}, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(LockFolders::isPrivateFolder(makeFolder(c.name, c.spec), cForeignAccount), c.isPrivate) << c.name;
  const std::string link = norvale::testing::testFolder() + "/linked";
  ASSERT_EQ(::symlink((norvale::testing::testFolder() + "/own0700").c_str(), link.c_str()), 0);
  EXPECT_FALSE(LockFolders::isPrivateFolder(link, cForeignAccount)) << "a link to a private folder";
  EXPECT_FALSE(LockFolders::isPrivateFolder(norvale::testing::testFolder() + "/missing", cForeignAccount));
  EXPECT_FALSE(LockFolders::isPrivateFolder("relative", cForeignAccount));
}

TEST(LockFolders, AnAccountTakesItsRuntimeFolderThenItsTemporaryFolderThenAFolderOfItsOwnInASharedOne)
{
  const FolderSpec privateOne{cForeignAccount, 0700};
  const FolderSpec shared{0, 01777};
  const struct {
    const char* name;
    FolderSpec runtime;
    FolderSpec temporary;
    bool ownFolderInTemporary;  // "norvale-<uid>" in the temporary folder, the account's
    const char* expected;       // "runtime", "temporary", "own" or "" for none
  } cases[] = {
      {"runtimeFirst", privateOne, privateOne, false, "runtime"},
      {"sharedRuntime", shared, privateOne, false, "temporary"},
      {"bothShared", shared, shared, true, "own"},
      // The folder of its own is made only by the account itself.
      {"bothSharedNoOwnYet", shared, shared, false, ""},
  };
  ScopedVariable runtimeVariable("XDG_RUNTIME_DIR");
  for (const auto& c : cases) {
    const std::string runtime = makeFolder(std::string(c.name) + "/runtime", c.runtime);
    const std::string temporary = makeFolder(std::string(c.name) + "/temporary", c.temporary);
    const std::string own = temporary + "/norvale-" + std::to_string(cForeignAccount);
    if (c.ownFolderInTemporary) makeFolder(std::string(c.name) + "/temporary/norvale-" + std::to_string(cForeignAccount), privateOne);
    runtimeVariable.set(runtime);
    ::setenv("TMPDIR", temporary.c_str(), 1);
    const std::string expected = std::string(c.expected) == "runtime"     ? runtime + "/"
                                 : std::string(c.expected) == "temporary" ? temporary + "/"
                                 : std::string(c.expected) == "own"       ? own + "/"
                                                                          : std::string();
    EXPECT_EQ(LockFolders::ownFolder(cForeignAccount), expected) << c.name;
  }
}

TEST(LockFolders, AFolderOfItsOwnInASharedTemporaryFolderThatAnotherAccountMadeIsNotTaken)
{
  ScopedVariable runtimeVariable("XDG_RUNTIME_DIR");
  runtimeVariable.set("");
  const std::string temporary = makeFolder("shared", {0, 01777});
  const std::string planted = makeFolder("shared/norvale-" + std::to_string(cForeignAccount), {cForeignAccount + 1, 0700});
  ::setenv("TMPDIR", temporary.c_str(), 1);
  EXPECT_EQ(LockFolders::ownFolder(cForeignAccount), "");
  // The calling account (root) makes its folder elsewhere, and it fits.
  const std::string root = LockFolders::ownFolder(0);
  ASSERT_FALSE(root.empty());
  EXPECT_TRUE(LockFolders::isPrivateFolder(root, 0));
}

TEST(LockFolders, AnAccountProbesRootsFolderOnlyWhileOnlyRootWritesIt)
{
  const std::string own = makeFolder("runtime", {cForeignAccount, 0700});
  ScopedVariable runtimeVariable("XDG_RUNTIME_DIR");
  runtimeVariable.set(own);
  const std::string root = LockFolders::ownFolder(0);
  ASSERT_FALSE(root.empty());
  EXPECT_EQ(LockFolders::foldersToProbe(cForeignAccount), (std::vector<std::string>{own + "/", root}));
  EXPECT_EQ(LockFolders::foldersToProbe(0), std::vector<std::string>{root}) << "root probes its own folder alone";
  ASSERT_EQ(::chmod(root.c_str(), 0777), 0);
  EXPECT_EQ(LockFolders::foldersToProbe(cForeignAccount), std::vector<std::string>{own + "/"});
}

}  // namespace
