// The item-level steps of the component updater: records, search lists,
// version filters, file kinds, copying, unpacking and the acceptance and
// recording of an archive, on files the tests make.
#include "update/GenericUpdate.h"
#include "update/SignedPackages.h"
#include "update/ParseUpdateInfo.h"
#include "update/private/PackageSignature.h"

#include "TestFolders.h"
#include "io/Path.h"
#include "startup/Item.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <list>

namespace {

namespace fs = std::filesystem;
using service::GenericUpdate;
using service::PackageSignature;
using service::testing::makeZip;
using service::testing::readFile;
using service::testing::scriptEntry;
using service::testing::SigningKey;
using service::testing::writeFile;
using tirem::VersionInfo;

using SearchList = GenericUpdate::SearchList;

SmartPtr<tirem::Item> item(const std::string& local, const std::string& remote, const char* min = "*",
                           const char* max = "*", const std::map<std::string, std::string>& macros = {})
{
  return tirem::Item::create(nullptr, local, remote, min, max, macros);
}

class GenericUpdateItemTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    root = norvale::testing::testFolder() + "/repo/";
    fs::create_directories(root);
    key.writePublic(norvale::testing::testFolder() + "/keys.pem");
    PackageSignature::setTrustedKeyFile(norvale::testing::testFolder() + "/keys.pem");
  }
  void TearDown() override { PackageSignature::setTrustedKeyFile(""); }

  std::string root;
  SigningKey key;
};

TEST_F(GenericUpdateItemTest, RecordSplitsExpandsAndNamesTheLocalFileAfterTheArchive)
{
  const std::map<std::string, std::string> given{{"$(localrepository)", "/r/"}, {"$(os)", "osLinux"}};
  const SmartPtr<tirem::Item> own =
      item("$(localrepository)$(os)/pkg/$(version)/run.sh", "https://h/$(os)/pkg.zip", "15.1", "15.9",
           {{"$(os)", "osMacOSx"}, {"$(name)", "tool"}});
  const SmartPtr<GenericUpdate::ItemPaths> record = GenericUpdate::createItemPathsFromItem(*own, *own, &given);
  EXPECT_EQ(record->mLocalFile, "run.sh");
  EXPECT_EQ(record->mRemoteFile, "pkg.zip");
  // The given macros win over the item's own; "$(version)" stays open.
  EXPECT_EQ(record->mLocalDir, "/r/osLinux/pkg/$(version)/");
  EXPECT_EQ(record->mInstallDir, record->mLocalDir);
  EXPECT_EQ(record->mRemoteDir, "https://h/osLinux/");
  EXPECT_EQ(record->mMacros.at("$(name)"), "tool");
  EXPECT_EQ(record->mMinVersion.asString(), "15.1.0.0");

  const SmartPtr<tirem::Item> folderOnly = item("/r/pkg/", "https://h/pkg.zip");
  EXPECT_EQ(GenericUpdate::createItemPathsFromItem(*folderOnly, *folderOnly, nullptr)->mLocalFile, "pkg.zip");
}

TEST_F(GenericUpdateItemTest, RepositoryFoldersComeHighestVersionFirst)
{
  for (const char* name : {"14.0.0.1", "15.0.0.2", "15.1", "x"}) fs::create_directories(root + "pkg/" + name);
  SearchList list{"/later/"};
  GenericUpdate::addRepositoryPaths(&list, root + "pkg/$(version)/bin/", "15.0.0.0", "15.9.9.9");
  EXPECT_EQ(list, (SearchList{root + "pkg/15.1/bin/", root + "pkg/15.0.0.2/bin/", "/later/"}));

  struct Row {
    std::string localDir;
    VersionInfo min;
    VersionInfo max;
    SearchList expected;
  };
  const Row rows[] = {
      // Without the macro the local folder alone, whatever the range.
      {root + "plain/", "99.0", "1.0", {root + "plain/"}},
      // A bound that is not valid, or a prefix that cannot be listed.
      {root + "pkg/$(version)/", VersionInfo(), "15.9", {}},
      {root + "missing/$(version)/", "*", "*", {}},
  };
  for (const Row& row : rows) {
    SearchList found;
    GenericUpdate::addRepositoryPaths(&found, row.localDir, row.min, row.max);
    EXPECT_EQ(found, row.expected) << row.localDir;
  }
}

TEST_F(GenericUpdateItemTest, NamesOfOneVersionAndRepeatedFoldersKeepTheFirst)
{
  fs::create_directories(root + "pkg/15");
  fs::create_directories(root + "pkg/15.0.0.0");
  std::list<std::string> listed;
  ASSERT_EQ(hx::io::Path(root + "pkg/", false).ListDirectory(listed), hx::NoError);
  SearchList list;
  GenericUpdate::addRepositoryPaths(&list, root + "pkg/$(version)/", "*", "*");
  EXPECT_EQ(list, SearchList{root + "pkg/" + listed.front() + "/"});

  SearchList repeated{"/a/", "/b/", "/a/", "/c/", "/b/"};
  GenericUpdate::removeDuplicates(repeated);
  EXPECT_EQ(repeated, (SearchList{"/a/", "/b/", "/c/"}));
}

TEST_F(GenericUpdateItemTest, FilterKeepsFilesInRangeAndAnyFileForStarBounds)
{
  writeFile(root + "a/run.sh", "#version=15.2.0.0\n");
  writeFile(root + "b/run.sh", "#version=16.0.0.0\n");
  writeFile(root + "c/run.sh", "#version=15.0.0.9\n");
  writeFile(root + "d/notes.txt", "no version\n");
  SearchList list{root + "a/", root + "b/", root + "c/"};
  EXPECT_EQ(GenericUpdate::filterItemList(&list, "run.sh", "15.0", "15.9").asString(), "15.2.0.0");
  EXPECT_EQ(list, (SearchList{root + "a/", root + "c/"}));

  SearchList unversioned{root + "d/"};
  GenericUpdate::filterItemList(&unversioned, "notes.txt", "*", "*");
  EXPECT_EQ(unversioned, SearchList{root + "d/"});
  GenericUpdate::filterItemList(&unversioned, "notes.txt", "1.0", "*");
  EXPECT_TRUE(unversioned.empty());

  // Nothing found: the version macro holds the unset version.
  GenericUpdate updater;
  const SmartPtr<tirem::Item> absent = item(root + "none/$(version)/run.sh", "https://h/pkg.zip", "15.0", "15.9");
  const SmartPtr<GenericUpdate::ItemPaths> record = GenericUpdate::createItemPathsFromItem(*absent, *absent, nullptr);
  record->mSearchPaths = {root + "b/"};
  updater.findMissingItem(record);
  EXPECT_TRUE(record->mFoundItemDirs.empty());
  EXPECT_EQ(record->mMacros.at("$(version)"), "-1.-1.-1.-1");
}

TEST(GenericUpdateFileKinds, ByNameAndByTheFileSystem)
{
  struct Row {
    const char* path;
    bool zip;
    bool executable;
  };
  const Row rows[] = {
      {"setup.sh", false, true}, {"A.ZIP", true, false},   {"a.zip", true, false}, {".sh", false, false},
      {"zip", false, false},     {"t.Exe", false, true},   {"lib.DLL", false, true}, {"pkg.zip.txt", false, false},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(GenericUpdate::isZipArchive(row.path), row.zip) << row.path;
    EXPECT_EQ(GenericUpdate::isExecutable(row.path), row.executable) << row.path;
  }
  const std::string tool = norvale::testing::testFolder() + "/tool";
  writeFile(tool, "#!/bin/sh\n");
  EXPECT_FALSE(GenericUpdate::isExecutable(tool));
  fs::permissions(tool, fs::perms::owner_exec, fs::perm_options::add);
  EXPECT_TRUE(GenericUpdate::isExecutable(tool));
}

TEST_F(GenericUpdateItemTest, VersionsComeFromTheCommentOrTheScriptLine)
{
  makeZip(root + "p.zip", {scriptEntry("run.sh", "1.0.0.0")}, "15.3.0.7");
  makeZip(root + "none.zip", {scriptEntry("run.sh", "1.0.0.0")}, "");
  writeFile(root + "run.sh", "#!/bin/sh\n#version=15.4\n");
  writeFile(root + "broken.zip", "not an archive");
  EXPECT_EQ(GenericUpdate::tryReadVersion(root + "p.zip").asString(), "15.3.0.7");
  EXPECT_EQ(GenericUpdate::tryReadVersion(root + "run.sh").asString(), "15.4.0.0");
  EXPECT_FALSE(GenericUpdate::tryReadVersion(root + "none.zip").isValid());
  EXPECT_FALSE(GenericUpdate::tryReadVersion(root + "broken.zip").isValid());
}

TEST_F(GenericUpdateItemTest, UnpackingGoesInWholeOrReportsItsError)
{
  makeZip(root + "good.zip", {scriptEntry("run.sh", "15.0.0.1"), {"lib/a.txt", "a"}}, "15.0.0.1");
  ASSERT_EQ(GenericUpdate::unpackOrCopy(root + "v/", root + "good.zip", true), hx::NoError);
  EXPECT_EQ(readFile(root + "v/lib/a.txt"), "a");
  EXPECT_TRUE(fs::exists(root + "v/run.sh"));
  // No temporary folder is left beside the target.
  for (const auto& entry : fs::directory_iterator(root))
    EXPECT_EQ(entry.path().filename().string().find(".unpack"), std::string::npos) << entry.path();

  // A "zip" that is no archive is copied and its failure reported.
  writeFile(root + "fake.zip", "plain bytes");
  EXPECT_NE(GenericUpdate::unpackOrCopy(root + "w/", root + "fake.zip", true), hx::NoError);
  EXPECT_EQ(readFile(root + "w/fake.zip"), "plain bytes");

  // One refused entry keeps the whole archive out.
  makeZip(root + "bad.zip", {scriptEntry("run.sh", "15.0.0.1"), {"../escape", "x"}}, "15.0.0.1");
  EXPECT_NE(GenericUpdate::unpackOrCopy(root + "u/", root + "bad.zip", true), hx::NoError);
  EXPECT_FALSE(fs::exists(root + "u/run.sh"));
  EXPECT_FALSE(fs::exists(root + "escape"));

  // A file copied onto itself keeps its content.
  ASSERT_EQ(GenericUpdate::copyToDir(root, root + "good.zip", true), hx::NoError);
  EXPECT_EQ(GenericUpdate::tryReadVersion(root + "good.zip").asString(), "15.0.0.1");
}

TEST_F(GenericUpdateItemTest, OnlyTheTemporaryDownloadFolderIsRemoved)
{
  struct Row {
    std::string downloadDir;  // where the archive was downloaded
    bool removed;
  };
  const Row rows[] = {
      {root + "a/$(version)/", true},
      {root + "b/$(version)/sub/", false},
      {root + "c/x/../$(version)/", false},
  };
  for (const Row& row : rows) {
    const std::string archive = row.downloadDir + "pkg.zip";
    makeZip(archive, {scriptEntry("run.sh", "15.0.0.3")}, "15.0.0.3");
    key.signFile(archive);
    GenericUpdate updater;
    const SmartPtr<tirem::Item> own = item(row.downloadDir + "run.sh", "https://h/pkg.zip");
    const SmartPtr<GenericUpdate::ItemPaths> record = GenericUpdate::createItemPathsFromItem(*own, *own, nullptr);
    record->mLocalDir = row.downloadDir;  // as written, ".." included
    hx::ErrorID result = hx::sl_GeneralException;
    updater.onArchiveDownloaded(archive, record, own, [&](hx::ErrorID error) { result = error; });
    ASSERT_EQ(result, hx::NoError) << row.downloadDir;
    const std::string real = GenericUpdate::unifyPath(service::ParseUpdateInfo::replaceMacros(
        row.downloadDir, {{"$(version)", "15.0.0.3"}}));
    EXPECT_EQ(record->mLocalDir, real);
    EXPECT_TRUE(fs::exists(real + "pkg.zip")) << real;
    EXPECT_TRUE(fs::exists(real + "pkg.zip.sig")) << real;
    EXPECT_EQ(fs::exists(row.downloadDir), !row.removed) << row.downloadDir;
  }
}

}  // namespace
