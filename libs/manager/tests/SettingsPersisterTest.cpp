// The settings stores: where each factory puts its store, typed reads with
// defaults, groups, and the store shared by all users of the computer.
#include "io/SettingsPersister.h"

#include "TestFolders.h"
#include "support/FileTesting.h"
#include "support/LogCapture.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

std::string env(const char* name) { return std::getenv(name); }
std::string fileOf(const SettingsPersister& s) { return s.fileName().toStdString(); }

using norvale::testing::readFile;

using norvale::testing::permissionsOf;

class SettingsPersisterTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    QCoreApplication::setOrganizationName("norvale Software (tirem)");
    QCoreApplication::setApplicationName("client test");
    allUsersFolder = env("NORVALE_ROOT") + "/Users/Shared/norvale software ag";
    allUsersFile = allUsersFolder + "/tirem.ini";
  }
  std::string allUsersFolder;
  std::string allUsersFile;
};

TEST_F(SettingsPersisterTest, EachFactoryOpensItsStore)
{
  const std::string user = env("XDG_CONFIG_HOME"), shared = env("NORVALE_ROOT") + "/Users/Shared";
  const struct {
    const char* name;
    boost::shared_ptr<SettingsPersister> store;
    std::string file;
  } cases[] = {
      {"shared", SettingsPersister::createWithinNorvaleShared(),
       user + "/norvale Software (tirem)/SharedConfig.conf"},
      {"beside app", SettingsPersister::createUserSettingsBesideApp("/ignored/path"),
       user + "/norvale Software (tirem)/client test.ini"},
      {"registry", SettingsPersister::createUserSettingsInRegistry(),
       user + "/norvale Software (tirem)/client test.ini"},
      {"system", SettingsPersister::createSystemSettings(), shared + "/norvale Software (tirem)/client test.ini"},
      {"all users", SettingsPersister::createAllUserSettings("tirem"), shared + "/norvale software ag/tirem.ini"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(c.store) << c.name;
    EXPECT_EQ(fileOf(*c.store), c.file) << c.name;
    c.store->setValue(std::string("written/by"), QVariant(QString::fromUtf8(c.name)));
    c.store->sync();
    EXPECT_EQ(c.store->status(), QSettings::NoError) << c.name;
  }
  // A store opened again reads what was written.
  EXPECT_EQ(SettingsPersister::createSystemSettings()->valueAsString("written/by", ""), "system");
  EXPECT_EQ(SettingsPersister::createWithinNorvaleShared()->valueAsString("written/by", ""), "shared");
  EXPECT_EQ(SettingsPersister("norvale Software (tirem)", "SharedConfig").valueAsString("written/by", ""), "shared");
}

TEST_F(SettingsPersisterTest, StoresFollowTheEnvironment)
{
  const std::string other = norvale::testing::testFolder() + "/other-config";
  setenv("XDG_CONFIG_HOME", other.c_str(), 1);
  EXPECT_EQ(fileOf(*SettingsPersister::createUserSettingsInRegistry()), other + "/norvale Software (tirem)/client test.ini");
  const std::string root = norvale::testing::testFolder() + "/other-root";
  setenv("NORVALE_ROOT", root.c_str(), 1);
  EXPECT_EQ(fileOf(*SettingsPersister::createSystemSettings()),
            root + "/Users/Shared/norvale Software (tirem)/client test.ini");
}

TEST_F(SettingsPersisterTest, TypedReads)
{
  auto store = SettingsPersister::createUserSettingsInRegistry();
  store->setValue(std::string("text"), QVariant(QStringLiteral("no number")));
  store->setValue(std::string("number"), QVariant(QStringLiteral("42")));
  store->setValue(std::string("big"), QVariant(QStringLiteral("4000000000")));
  store->setValue(std::string("yes"), QVariant(QStringLiteral("true")));
  store->setValue(std::string("no"), QVariant(QStringLiteral("false")));
  store->setValue(std::string("empty"), QVariant(QString()));
  store->setValue(std::string("umlaut"), QVariant(QString::fromUtf8("Gr\xc3\xbc\xc3\x9f""e")));
  store->sync();
  // Read back through a second store, so the values come from the file.
  auto s = SettingsPersister::createUserSettingsInRegistry();

  EXPECT_EQ(s->valueAsInt("missing", 7), 7);
  EXPECT_EQ(s->valueAsUInt("missing", 8u), 8u);
  EXPECT_TRUE(s->valueAsBool("missing", true));
  EXPECT_FALSE(s->valueAsBool("missing", false));
  EXPECT_EQ(s->valueAsString("missing", "default"), "default");
  EXPECT_FALSE(s->hasValue("missing"));

  EXPECT_EQ(s->valueAsInt("text", 7), 0);
  EXPECT_EQ(s->valueAsInt("number", 7), 42);
  EXPECT_EQ(s->valueAsUInt("big", 1u), 4000000000u);
  EXPECT_TRUE(s->valueAsBool("yes", false));
  EXPECT_FALSE(s->valueAsBool("no", true));
  EXPECT_TRUE(s->hasValue("empty"));
  EXPECT_EQ(s->valueAsString("empty", "default"), "");
  EXPECT_EQ(s->valueAsInt("empty", 7), 0);
  EXPECT_FALSE(s->valueAsBool("empty", true));
  EXPECT_EQ(s->valueAsString("umlaut", ""), "Gr\xc3\xbc\xc3\x9f""e");
}

// A key is there or not whatever it holds: a value the library cannot make
// (invalid, or of a type it does not know) or a key removed before the file
// was written must not be taken for the other case.
TEST_F(SettingsPersisterTest, TypedReadsTellAKeyWithoutUsableValueFromAMissingOne)
{
  const std::string file = SettingsPersister::userSettingsInRegistryFile();
  fs::create_directories(fs::path(file).parent_path());
  {
    std::ofstream out(file, std::ios::trunc);
    ASSERT_TRUE(out) << file;
    out << "[General]\ninvalid=@Invalid()\nunknown=\"@Variant(\\0\\0\\0\\x7f\\0\\0\\0\\x7NoSuch\\0)\"\n"
           "removed=kept until removed\nplain=text\n";
  }
  auto writer = SettingsPersister::createUserSettingsInRegistry();
  writer->remove(QStringLiteral("removed"));
  writer->setValue(std::string("unwritten"), QVariant());
  const auto check = [](const SettingsPersister& s) {
    for (const char* key : {"invalid", "unknown", "unwritten"}) {
      SCOPED_TRACE(key);
      EXPECT_TRUE(s.hasValue(key));
      EXPECT_EQ(s.valueAsString(key, "default"), "");
      EXPECT_EQ(s.valueAsInt(key, 7), 0);
      EXPECT_EQ(s.valueAsUInt(key, 8u), 0u);
      EXPECT_FALSE(s.valueAsBool(key, true));
    }
    EXPECT_FALSE(s.hasValue("removed"));
    EXPECT_EQ(s.valueAsString("removed", "default"), "default");
    EXPECT_EQ(s.valueAsInt("removed", 7), 7);
    EXPECT_TRUE(s.valueAsBool("removed", true));
    EXPECT_EQ(s.valueAsString("plain", "default"), "text");
  };
  {
    SCOPED_TRACE("before the changes are written");
    check(*writer);
  }
  writer->sync();
  SCOPED_TRACE("read back from the file");
  check(*SettingsPersister::createUserSettingsInRegistry());
}

TEST_F(SettingsPersisterTest, GroupScopesKeys)
{
  auto store = SettingsPersister::createUserSettingsInRegistry();
  {
    SettingsPersister::Group group(store, "remotehost");
    store->setValue(std::string("ServerAddress"), QVariant(QStringLiteral("server.example")));
    EXPECT_EQ(store->valueAsString("ServerAddress", ""), "server.example");
  }
  EXPECT_FALSE(store->hasValue("ServerAddress"));
  EXPECT_EQ(store->valueAsString("remotehost/ServerAddress", ""), "server.example");
}

TEST_F(SettingsPersisterTest, AllUsersStoreIsCreatedReadableByAllWritableByItsOwner)
{
  const mode_t mask = ::umask(0);  // the modes must not depend on the mask
  ASSERT_FALSE(fs::exists(allUsersFile));
  auto store = SettingsPersister::createAllUserSettings("tirem");
  ::umask(mask);
  ASSERT_TRUE(fs::is_regular_file(allUsersFile));
  EXPECT_EQ(fs::file_size(allUsersFile), 0u);
  EXPECT_EQ(permissionsOf(allUsersFile), 0644u);
  EXPECT_EQ(permissionsOf(allUsersFolder), 0755u);
  // Writing the store keeps its access rights.
  store->setValue(std::string("UpdateAdress"), QVariant(QStringLiteral("https://update.example")));
  store->sync();
  EXPECT_EQ(store->status(), QSettings::NoError);
  EXPECT_EQ(permissionsOf(allUsersFile), 0644u);
  EXPECT_NE(readFile(allUsersFile).find("UpdateAdress=https://update.example"), std::string::npos);
}

TEST_F(SettingsPersisterTest, AllUsersStoreKeepsContentsAndTightensAccess)
{
  fs::create_directories(allUsersFolder);
  {
    std::ofstream out(allUsersFile);
    out << "[General]\nServerAddress=kept.example\n";
  }
  ::chmod(allUsersFile.c_str(), 0666);
  ::chmod(allUsersFolder.c_str(), 0777);
  auto store = SettingsPersister::createAllUserSettings("tirem");
  EXPECT_EQ(store->valueAsString("ServerAddress", ""), "kept.example");
  EXPECT_EQ(readFile(allUsersFile), "[General]\nServerAddress=kept.example\n");
  EXPECT_EQ(permissionsOf(allUsersFile), 0644u);
  EXPECT_EQ(permissionsOf(allUsersFolder), 0755u);
}

// Another process rewrites the file with a value of the same size within
// one tick of the file system's clock (its modification time put back here):
// a reader that read the file before still sees its values only through the
// fresh reader.
TEST_F(SettingsPersisterTest, TheFreshReaderSeesAWriteThatKeptSizeAndTime)
{
  fs::create_directories(allUsersFolder);
  const auto write = [&](const char* value) {
    std::ofstream out(allUsersFile, std::ios::trunc);
    out << "[active_tools]\nbench-1\\pid=" << value << "\n";
  };
  write("1111");
  struct stat before {};
  ASSERT_EQ(::stat(allUsersFile.c_str(), &before), 0);
  EXPECT_EQ(SettingsPersister::readAllUserSettings("tirem")->valueAsString("active_tools/bench-1/pid", ""), "1111");
  EXPECT_EQ(SettingsPersister::createAllUserSettings("tirem")->valueAsString("active_tools/bench-1/pid", ""), "1111");
  write("2222");
  const struct timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, allUsersFile.c_str(), times, 0), 0);
  EXPECT_EQ(SettingsPersister::readAllUserSettings("tirem")->valueAsString("active_tools/bench-1/pid", ""), "2222");
  // Writing to it leaves the store's file alone.
  auto fresh = SettingsPersister::readAllUserSettings("tirem");
  fresh->setValue(std::string("active_tools/bench-1/pid"), QVariant(QStringLiteral("3333")));
  fresh->sync();
  EXPECT_EQ(readFile(allUsersFile), "[active_tools]\nbench-1\\pid=2222\n");
}

// A link or a FIFO at the store's name, or no file at all, reads empty.
TEST_F(SettingsPersisterTest, TheFreshReaderReadsNothingButTheStoresOwnFile)
{
  EXPECT_TRUE(SettingsPersister::readAllUserSettings("tirem")->allKeys().isEmpty());
  fs::create_directories(allUsersFolder);
  const std::string elsewhere = allUsersFolder + "/elsewhere.ini";
  {
    std::ofstream out(elsewhere);
    out << "[General]\nServerAddress=planted.example\n";
  }
  fs::create_symlink(elsewhere, allUsersFile);
  EXPECT_TRUE(SettingsPersister::readAllUserSettings("tirem")->allKeys().isEmpty());
  fs::remove(allUsersFile);
  ASSERT_EQ(::mkfifo(allUsersFile.c_str(), 0600), 0);
  EXPECT_TRUE(SettingsPersister::readAllUserSettings("tirem")->allKeys().isEmpty());
}

// What another user may plant in a shared folder where the store belongs:
// the store must neither read it nor write to it or through it, must not
// block on it, and must fail its writes as a store that cannot be written.
TEST_F(SettingsPersisterTest, AllUsersStoreRefusesWhatIsPlantedAtItsPlace)
{
  const std::string plantedText = "[General]\nServerAddress=planted.example\n";
  const std::string elsewhere = norvale::testing::testFolder() + "/elsewhere.ini";
  const std::string closed = norvale::testing::testFolder() + "/closed";
  const struct {
    const char* name;
    bool needsRoot;
    std::function<bool()> plant;
    fs::file_type planted;  // what stays at the store's place
    std::string victim;     // a file that must stay untouched, or empty
    mode_t victimMode;
    const char* logged;
  } cases[] = {
      {"a link to a file elsewhere", false,
       [&] {
         norvale::testing::writeFile(elsewhere, plantedText, 0600);
         fs::create_symlink(elsewhere, allUsersFile);
         return true;
       },
       fs::file_type::symlink, elsewhere, 0600, "symbolic link"},
      {"a link to a missing name in a closed folder", false,
       [&] {
         norvale::testing::makeFolder(closed, 0700);
         fs::create_symlink(closed + "/made.ini", allUsersFile);
         return true;
       },
       fs::file_type::symlink, "", 0, "symbolic link"},
      {"a FIFO", false, [&] { return ::mkfifo(allUsersFile.c_str(), 0666) == 0; }, fs::file_type::fifo, "", 0,
       "no regular file"},
      {"a file of another user", true,
       [&] {
         // The folder as another user found it: open to everybody.
         ::chmod(allUsersFolder.c_str(), 0777);
         return norvale::testing::writeFileAsAnotherUser(allUsersFile, plantedText, 0666);
       },
       fs::file_type::regular, allUsersFile, 0666, "belongs to user"},
  };
  // A planted FIFO must not hold the process up.
  ::alarm(30);
  for (const auto& c : cases) {
    fs::remove_all(norvale::testing::testFolder() + "/root");
    fs::remove_all(closed);
    fs::remove(elsewhere);
    norvale::testing::makeFolder(allUsersFolder, 0755);
    if (c.needsRoot && ::geteuid() != 0) continue;  // another user's file needs root to make
    ASSERT_TRUE(c.plant()) << c.name;
    norvale::testing::LogCapture log;
    auto store = SettingsPersister::createAllUserSettings("tirem");
    EXPECT_EQ(store->valueAsString("ServerAddress", "none"), "none") << c.name;
    store->setValue(std::string("ServerAddress"), QVariant(QStringLiteral("written.example")));
    store->sync();
    EXPECT_EQ(store->status(), QSettings::AccessError) << c.name;
    EXPECT_EQ(log.linesWith(c.logged).size(), 1u) << c.name;
    EXPECT_EQ(log.linesWith("the all-users settings store '" + allUsersFile + "' is not used").size(), 1u) << c.name;
    if (!c.victim.empty()) {
      EXPECT_EQ(readFile(c.victim), plantedText) << c.name;
      EXPECT_EQ(permissionsOf(c.victim), c.victimMode) << c.name;
    }
    EXPECT_EQ(fs::symlink_status(allUsersFile).type(), c.planted) << c.name;
    EXPECT_FALSE(fs::exists(closed + "/made.ini")) << c.name;
  }
  ::alarm(0);
}

TEST_F(SettingsPersisterTest, AutoStartStoreNeverWrites)
{
  const std::string home = env("HOME"), config = env("XDG_CONFIG_HOME");
  {
    auto store = SettingsPersister::createWithinAutoStart();
    store->setValue(std::string("client"), QVariant(QStringLiteral("/usr/bin/client")));
    store->sync();
    EXPECT_EQ(store->status(), QSettings::AccessError);
  }
  EXPECT_FALSE(SettingsPersister::createWithinAutoStart()->hasValue("client"));
  EXPECT_TRUE(fs::is_empty(home));
  EXPECT_TRUE(fs::is_empty(config));
}

}  // namespace
