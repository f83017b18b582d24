// The component updater end to end against the local service: finding
// installed packages, the four ways a package comes into place, the
// signature check of downloaded and present archives, archives whose
// entries try to leave their folder, cancelling and the request's
// bookkeeping.
#include "update/UpdatePackageFixture.h"
// After the services' headers: Qt's "emit" macro would rewrite their signals.
#include "io/ModuleVersion.h"
#include "io/Path.h"

#include <filesystem>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using service::testing::Answer;
using service::testing::makeZip;
using service::testing::readFile;
using service::testing::scriptEntry;
using service::testing::SigningKey;
using service::testing::UpdatePackageFixture;
using service::testing::writeFile;
using service::testing::ZipEntry;

class GenericUpdateTest : public UpdatePackageFixture {
protected:
  // Gives the next request a repository of its own.
  std::string ownRepository(const std::string& name)
  {
    const std::string folder = norvale::testing::testFolder() + "/repos/" + name + "/";
    fs::create_directories(folder);
    generic->overrule({{"$(localrepository)", folder}});
    return folder;
  }
  // The names `unzip -l` lists, folders left out.
  static std::vector<std::string> listed(const std::string& archive)
  {
    std::istringstream lines(hx::io::exec("unzip", {"-l", archive}));
    std::vector<std::string> names;
    std::string line;
    int dashes = 0;
    while (std::getline(lines, line)) {
      if (line.rfind("---------", 0) == 0) {
        ++dashes;
        continue;
      }
      if (dashes != 1) continue;
      const std::string name = line.substr(line.find_last_of(' ') + 1);
      if (!name.empty() && name.back() != '/') names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(GenericUpdateTest, DownloadIsVerifiedMovedIntoItsVersionAndUnpacked)
{
  // The script names a version of its own, which the entry points report.
  serveArchive("tool.zip", "15.0.0.7", {{"lib/data.txt", "data"}}, "15.0.0.8");
  const std::string url = describe(package("tool", "tool.zip"));
  std::vector<std::pair<long long, long long>> progress;
  const Answer answer = update(url, [&](long long got, long long all) { progress.emplace_back(got, all); });

  ASSERT_EQ(answer.error, hx::NoError);
  const std::string folder = repository + "tool/15.0.0.7/";
  ASSERT_EQ(answer.entries.size(), 1u);
  EXPECT_EQ(answer.entries[0].mPath, folder + "run.sh");
  EXPECT_EQ(answer.entries[0].mVersion.asString(), "15.0.0.8");
  EXPECT_EQ(answer.entries[0].mStartParams, "--tool");
  EXPECT_FALSE(progress.empty());
  EXPECT_FALSE(fs::exists(repository + "tool/$(version)"));
  EXPECT_EQ(entries(repository + "tool"), std::vector<std::string>{"15.0.0.7"});
  EXPECT_TRUE(requested("/tool.zip.sig"));

  // Exactly the archive's entries were installed, beside the archive and
  // its signature.
  std::vector<std::string> installed = filesBelow(folder);
  installed.erase(std::remove_if(installed.begin(), installed.end(),
                                 [](const std::string& name) { return name.rfind("tool.zip", 0) == 0; }),
                  installed.end());
  EXPECT_EQ(installed, listed(folder + "tool.zip"));
  EXPECT_EQ(filesBelow(folder).size(), installed.size() + 2);

  const Answer found = find(url);
  ASSERT_EQ(found.error, hx::NoError);
  ASSERT_EQ(found.entries.size(), 1u);
  EXPECT_EQ(found.entries[0].mPath, folder + "run.sh");
  EXPECT_EQ(found.entries[0].mVersion.asString(), "15.0.0.8");
}

TEST_F(GenericUpdateTest, OnlyAnArchiveSignedByATrustedKeyIsInstalled)
{
  serveArchive("other.zip", "15.0.0.6");
  struct Row {
    const char* name;
    const char* signature;  // as the service serves it
    const char* trust;      // "own", "foreign" or "none"
    hx::ErrorID expected;
  };
  const Row rows[] = {
      {"signed", "normal", "own", hx::NoError},
      {"unsigned", "missing", "own", hx::sl_UnknownVersion},
      {"tampered", "wrong", "own", hx::sl_UnknownVersion},
      {"another", "other", "own", hx::sl_UnknownVersion},
      {"untrusted", "normal", "foreign", hx::sl_UnknownVersion},
      {"nokeyfile", "normal", "none", hx::sl_UnknownVersion},
  };
  const SigningKey foreign;
  for (const Row& row : rows) {
    const std::string archive = std::string(row.name) + ".zip";
    serveArchive(archive, "15.0.0.7");
    ASSERT_TRUE(script(R"("path":"/)" + archive + R"(","signature":")" + row.signature +
                       R"(","signatureOf":"/other.zip")"));
    fs::remove(keyFile);
    if (std::string(row.trust) == "own") signer.writePublic(keyFile);
    if (std::string(row.trust) == "foreign") foreign.writePublic(keyFile);
    const std::string repo = ownRepository(row.name);

    const Answer answer = update(describe(package(row.name, archive), std::string(row.name) + ".xml"));
    EXPECT_EQ(answer.error, row.expected) << row.name;
    const std::vector<std::string> unpacked = filesBelow(repo + row.name + "/15.0.0.7");
    if (row.expected == hx::NoError) {
      EXPECT_EQ(answer.entries.size(), 1u) << row.name;
      EXPECT_NE(std::find(unpacked.begin(), unpacked.end(), "run.sh"), unpacked.end()) << row.name;
    } else {
      EXPECT_TRUE(answer.entries.empty()) << row.name;
      EXPECT_TRUE(unpacked.empty()) << row.name;
      // The refused download stays where it was downloaded.
      EXPECT_TRUE(fs::exists(repo + row.name + "/$(version)/" + archive)) << row.name;
    }
  }
}

TEST_F(GenericUpdateTest, PresentArchiveIsTakenWithoutDownloadAndStillVerified)
{
  const std::string url = describe(package("fixed", "fixed.zip", "$(localrepository)fixed/run.sh"));
  const std::string archive = repository + "fixed/fixed.zip";
  makeZip(archive, {scriptEntry("run.sh", "15.0.0.5")}, "15.0.0.5");
  signer.signFile(archive);
  const std::string original = readFile(archive);
  std::string tampered = original;
  tampered[tampered.size() / 3] = static_cast<char>(tampered[tampered.size() / 3] ^ 0x20);
  writeFile(archive, tampered);

  for (int run = 0; run < 2; ++run) {
    const Answer refused = update(url);
    EXPECT_EQ(refused.error, hx::sl_UnknownVersion) << run;
    EXPECT_FALSE(fs::exists(repository + "fixed/run.sh")) << run;
  }
  writeFile(archive, original);
  const Answer accepted = update(url);
  EXPECT_EQ(accepted.error, hx::NoError);
  ASSERT_EQ(accepted.entries.size(), 1u);
  EXPECT_EQ(accepted.entries[0].mPath, repository + "fixed/run.sh");
  EXPECT_FALSE(requested("/fixed.zip"));
}

TEST_F(GenericUpdateTest, AnItemFoundOnDiskComesIntoItsFourPartVersionFolder)
{
  const std::string application = norvale::testing::testFolder() + "/app/";
  const std::string programFolder = hx::io::Path::mApplicationDirectory;
  struct Row {
    const char* name;
    std::string placed;    // below the row's repository, or the program's folder
    const char* version;
    std::string expected;  // the entry, below the row's repository
  };
  const Row rows[] = {
      {"inplace", "inplace/15.0.0.3/run.sh", "15.0.0.3", "inplace/15.0.0.3/run.sh"},
      {"short", "short/15.1/run.sh", "15.1", "short/15.1.0.0/run.sh"},
      {"app", "", "15.0.0.4", "app/15.0.0.4/run.sh"},
  };
  hx::io::Path::mApplicationDirectory = application;
  for (const Row& row : rows) {
    const std::string repo = ownRepository(row.name);
    const std::string source = row.placed.empty() ? application + "run.sh" : repo + row.placed;
    writeFile(source, scriptEntry("run.sh", row.version).content);
    const Answer answer = update(describe(package(row.name, "absent.zip"), std::string(row.name) + ".xml"));
    EXPECT_EQ(answer.error, hx::NoError) << row.name;
    ASSERT_EQ(answer.entries.size(), 1u) << row.name;
    EXPECT_EQ(answer.entries[0].mPath, repo + row.expected) << row.name;
    EXPECT_TRUE(fs::exists(repo + row.expected)) << row.name;
    EXPECT_TRUE(fs::exists(source)) << row.name;  // copied, never moved
    fs::remove(application + "run.sh");
  }
  hx::io::Path::mApplicationDirectory = programFolder;
  EXPECT_FALSE(requested("/absent.zip"));
}

TEST_F(GenericUpdateTest, ArchiveWithoutTheEntryFileIsAnError)
{
  makeZip(files + "/noentry.zip", {scriptEntry("other.sh", "15.0.0.7")}, "15.0.0.7");
  const Answer answer = update(describe(package("noentry", "noentry.zip")));
  EXPECT_EQ(answer.error, hx::hx_DoesNotExists);
  EXPECT_TRUE(answer.entries.empty());
}

TEST_F(GenericUpdateTest, EntriesThatLeaveTheirFolderInstallNothingOutsideIt)
{
  const std::string absolute = norvale::testing::testFolder() + "/absolute-target";
  struct Row {
    const char* name;
    ZipEntry entry;
  };
  const Row rows[] = {
      {"climb", {"../x", "escaped"}},
      {"absolute", {absolute, "escaped"}},
      {"link", {"lnk", "/etc", true}},
  };
  for (const Row& row : rows) {
    const std::string archive = std::string(row.name) + ".zip";
    serveArchive(archive, "15.0.0.7", {row.entry});
    const std::string repo = ownRepository(row.name);
    update(describe(package(row.name, archive), std::string(row.name) + ".xml"));
    const std::string inside = repo + row.name + "/15.0.0.7/";
    for (const auto& entry : fs::recursive_directory_iterator(repo)) {
      EXPECT_FALSE(fs::is_symlink(entry.symlink_status())) << entry.path();
      const std::string path = entry.path().string() + (entry.is_directory() ? "/" : "");
      EXPECT_TRUE(path.rfind(inside, 0) == 0 || inside.rfind(path, 0) == 0) << row.name << ": " << path;
    }
    EXPECT_FALSE(fs::exists(absolute)) << row.name;
  }
}

TEST_F(GenericUpdateTest, TheFirstOfTwoMatchingPackagesIsUsed)
{
  writeFile(repository + "first/15.0.0.3/run.sh", scriptEntry("run.sh", "15.0.0.3").content);
  writeFile(repository + "second/15.0.0.3/run.sh", scriptEntry("run.sh", "15.0.0.3").content);
  const Answer answer = update(describe(package("first", "first.zip") + package("second", "second.zip")));
  ASSERT_EQ(answer.entries.size(), 1u);
  EXPECT_EQ(answer.entries[0].mPath, repository + "first/15.0.0.3/run.sh");
}

TEST_F(GenericUpdateTest, FindingReportsTheInstalledPackagesOrTheFirstError)
{
  writeFile(repository + "two/15.0.0.3/run.sh", scriptEntry("run.sh", "15.0.0.3").content);
  const Answer one = find(describe(package("one", "one.zip") + package("two", "two.zip") +
                                   package("three", "three.zip")));
  EXPECT_EQ(one.error, hx::NoError);
  ASSERT_EQ(one.entries.size(), 1u);
  EXPECT_EQ(one.entries[0].mPath, repository + "two/15.0.0.3/run.sh");
  EXPECT_EQ(one.entries[0].mStartParams, "--two");

  const std::string empty = R"(<package name="empty" os="osLinux" role="guest"/>)";
  struct Row {
    std::string packages;
    hx::ErrorID expected;
  };
  const Row rows[] = {
      {package("one", "one.zip") + empty, hx::hx_DoesNotExists},
      {empty + package("one", "one.zip"), hx::hx_WrongParameter},
      {"", hx::NoError},
  };
  for (const Row& row : rows) {
    const Answer none = find(describe(row.packages, "none.xml"));
    EXPECT_EQ(none.error, row.expected) << row.packages;
    EXPECT_TRUE(none.entries.empty()) << row.packages;
  }
}

TEST_F(GenericUpdateTest, ResultsAreFinalInsideTheCallbackAndANewRequestStartsEmpty)
{
  writeFile(repository + "tool/15.0.0.3/run.sh", scriptEntry("run.sh", "15.0.0.3").content);
  const Answer found = find(describe(package("tool", "tool.zip")));
  EXPECT_TRUE(found.doneInside);
  EXPECT_EQ(found.entries.size(), 1u);
  EXPECT_EQ(generic->entries().size(), 1u);

  // Fails within the call, with nothing of the last request left.
  const Answer failed = find("");
  EXPECT_EQ(failed.error, hx::hx_WrongParameter);
  EXPECT_TRUE(failed.doneInside);
  EXPECT_TRUE(failed.entries.empty());
  EXPECT_TRUE(generic->entry().empty());
}

TEST_F(GenericUpdateTest, CancellingTheDownloadEndsTheRequest)
{
  serveArchive("slow.zip", "15.0.0.7");
  ASSERT_TRUE(script(R"("path":"/slow.zip","delayMs":20000)"));
  Answer answer;
  generic->updateApps(tirem::guest, any(), describe(package("slow", "slow.zip")), collect(answer), {});
  ASSERT_TRUE(spinUntil([&] { return requested("/slow.zip"); }));
  generic->cancelUpdate();
  ASSERT_TRUE(spinUntil([&] { return answer.finished; }));
  EXPECT_EQ(answer.error, hx::sl_ApplicationCancelsPackage);
  EXPECT_TRUE(answer.entries.empty());
  EXPECT_TRUE(filesBelow(repository + "slow").empty());
}

}  // namespace
