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
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

std::string env(const char* name) { return std::getenv(name); }
std::string fileOf(const SettingsPersister& s) { return s.fileName().toStdString(); }

using norvale::testing::readFile;

mode_t permissions(const std::string& path)
{
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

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
  EXPECT_EQ(permissions(allUsersFile), 0644u);
  EXPECT_EQ(permissions(allUsersFolder), 0755u);
  // Writing the store keeps its access rights.
  store->setValue(std::string("UpdateAdress"), QVariant(QStringLiteral("https://update.example")));
  store->sync();
  EXPECT_EQ(store->status(), QSettings::NoError);
  EXPECT_EQ(permissions(allUsersFile), 0644u);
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
  EXPECT_EQ(permissions(allUsersFile), 0644u);
  EXPECT_EQ(permissions(allUsersFolder), 0755u);
}

TEST_F(SettingsPersisterTest, AllUsersStoreRefusesALink)
{
  fs::create_directories(allUsersFolder);
  const std::string elsewhere = norvale::testing::testFolder() + "/elsewhere.ini";
  {
    std::ofstream out(elsewhere);
    out << "[General]\n";
  }
  ::chmod(elsewhere.c_str(), 0600);
  fs::create_symlink(elsewhere, allUsersFile);
  norvale::testing::LogCapture log;
  SettingsPersister::createAllUserSettings("tirem");
  EXPECT_EQ(permissions(elsewhere), 0600u);
  EXPECT_TRUE(fs::is_symlink(allUsersFile));
  EXPECT_EQ(log.linesWith("symbolic link").size(), 1u);
}

TEST_F(SettingsPersisterTest, AllUsersStoreOfAnotherUserIsLeftAlone)
{
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the file to another user";
  fs::create_directories(allUsersFolder);
  { std::ofstream out(allUsersFile); }
  ASSERT_EQ(::chown(allUsersFile.c_str(), 65534, 65534), 0);
  ::chmod(allUsersFile.c_str(), 0666);
  norvale::testing::LogCapture log;
  SettingsPersister::createAllUserSettings("tirem");
  EXPECT_EQ(permissions(allUsersFile), 0666u);
  EXPECT_EQ(log.linesWith("belongs to user 65534").size(), 1u);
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
