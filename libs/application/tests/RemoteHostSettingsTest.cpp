#include "ChildProcess.h"
#include "FileTesting.h"
#include "LogCapture.h"
#include "domainmodel/impl/private/RemoteHostSettings.h"
#include "support/ConfigurationWorld.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace application::testing;
using norvale::testing::modeOf;
namespace dm = application::dm;

constexpr char kAllow[] = "remotehost/allowRemoteAccess";
constexpr char kPasswordKey[] = "remotehost/computerAccessPassword";

class RemoteHostStore : public ::testing::Test {
protected:
  RemoteHostStore()
  {
    QCoreApplication::setOrganizationName(ConfigurationWorld::cOrganisation);
    QCoreApplication::setApplicationName(ConfigurationWorld::cApplication);
  }
  static SmartPtr<dm::RemoteHostSettings> open() { return dm::RemoteHostSettings::createWithoutIPC_Support(); }

  MainThreadQueue main;
};

TEST_F(RemoteHostStore, ValuesAreKeptAsText)
{
  SmartPtr<dm::RemoteHostSettings> store = open();
  EXPECT_TRUE(store->isReadable());
  EXPECT_TRUE(store->isWritable());
  EXPECT_EQ(store->fileName(), ConfigurationWorld::remoteHostFile());
  EXPECT_TRUE(store->valueAsBool(kAllow, true));
  EXPECT_FALSE(store->valueAsBool(kAllow, false));
  store->setValue(kAllow, QVariant(true));
  EXPECT_EQ(store->valueAsString(kAllow, ""), "true");
  EXPECT_TRUE(store->valueAsBool(kAllow, false));
  store->setValue("remotehost/number", QVariant(5));
  EXPECT_EQ(store->valueAsString("remotehost/number", ""), "5");
  EXPECT_TRUE(store->valueAsBool("remotehost/number", false));
  for (const char* falseText : {"false", "0", ""}) {
    store->setValue(kAllow, QVariant(QString::fromLatin1(falseText)));
    EXPECT_FALSE(store->valueAsBool(kAllow, true)) << falseText;
  }
  // Every write is on disk at once, for the other processes.
  EXPECT_EQ(ConfigurationWorld::fileValue(store->fileName(), "remotehost/number"), "5");

  std::string answer = "none";
  store->setStringValue(kAllow, "true", [&answer](const std::string& json) { answer = json; },
                        [](hx::ErrorID) { ADD_FAILURE() << "no failure expected"; });
  EXPECT_EQ(answer, "null");

  store->clear();
  for (const char* key : {kAllow, "remotehost/number", kPasswordKey}) {
    EXPECT_FALSE(store->hasValue(key)) << key;
    EXPECT_EQ(store->valueAsString(key, "default"), "default");
  }
  EXPECT_TRUE(store->canAccessLocalMachineRegistry());
}

TEST_F(RemoteHostStore, OneDeliveryForSeveralWrites)
{
  SmartPtr<dm::RemoteHostSettings> store = open();
  ChangeCounter counter;
  store->changeSignal().connect(&counter, &ChangeCounter::changed);
  store->setValue(kAllow, QVariant(false));
  store->setValue(kAllow, QVariant(false));
  EXPECT_EQ(counter.deliveries, 0) << "told from the queue, after the work";
  main.drain();
  EXPECT_EQ(counter.deliveries, 1);
  store->setValue(kAllow, QVariant(false));
  main.drain();
  EXPECT_EQ(counter.deliveries, 2) << "each piece of work is told, changed or not";
  counter.disconnect_all();
}

TEST_F(RemoteHostStore, FilesOthersMayReadHoldNoSecret)
{
  SmartPtr<dm::RemoteHostSettings> store = open();
  store->setValue(kAllow, QVariant(false));
  store->setValue(kPasswordKey, QVariant(QStringLiteral("plain-pass-word")));
  const std::string file = store->fileName();
  const std::string secrets = ConfigurationWorld::remoteHostSecretsFile();
  EXPECT_EQ(modeOf(file), 0644);
  EXPECT_EQ(modeOf(secrets), 0600);
  struct stat folder {};
  ASSERT_EQ(::stat(QFileInfo(QString::fromStdString(file)).path().toStdString().c_str(), &folder), 0);
  EXPECT_EQ(folder.st_mode & 07777, 0755u);
  EXPECT_EQ(norvale::testing::readFile(file).find("plain-pass-word"), std::string::npos);
  EXPECT_NE(norvale::testing::readFile(secrets).find("plain-pass-word"), std::string::npos);
  // A store opened later finds both, and the modes stay.
  EXPECT_EQ(open()->valueAsString(kPasswordKey, ""), "plain-pass-word");
  EXPECT_EQ(modeOf(file), 0644);
  EXPECT_EQ(modeOf(secrets), 0600);
}

TEST_F(RemoteHostStore, APlantedLinkIsNeitherReadNorWritten)
{
  const std::string file = ConfigurationWorld::remoteHostFile();
  const std::string target = norvale::testing::inTestFolder("elsewhere.ini");
  norvale::testing::writeFile(target, "[remotehost]\nallowRemoteAccess=true\n", 0666);
  norvale::testing::makeFolder(QFileInfo(QString::fromStdString(file)).path().toStdString(), 0755);
  ASSERT_EQ(::symlink(target.c_str(), file.c_str()), 0);

  norvale::testing::LogCapture log;
  SmartPtr<dm::RemoteHostSettings> store = open();
  EXPECT_FALSE(store->isReadable());
  EXPECT_FALSE(store->isWritable());
  EXPECT_FALSE(store->valueAsBool(kAllow, false)) << "the link's target is not read";
  hx::ErrorID reported = hx::NoError;
  bool succeeded = false;
  store->setStringValue(kAllow, "false", [&succeeded](const std::string&) { succeeded = true; },
                        [&reported](hx::ErrorID e) { reported = e; });
  EXPECT_FALSE(succeeded);
  EXPECT_EQ(reported, hx::hx_AccessDenied);
  EXPECT_FALSE(log.linesWith("registry access failed due to: ").empty());
  EXPECT_EQ(norvale::testing::readFile(target), "[remotehost]\nallowRemoteAccess=true\n");
  EXPECT_EQ(modeOf(target), 0666);

  ConfigurationWorld world;
  world.role(tirem::remoteHost);
  dm::Configuration_w_Qt& config = world.make();
  EXPECT_FALSE(config.getAllowRemoteAccess()) << "what cannot be read allows nothing";
  EXPECT_FALSE(config.matchesSettingsAccessPassword(""));
  EXPECT_FALSE(config.matchesComputerAccessPassword(""));
}

TEST_F(RemoteHostStore, AnEntryAtTheOrganisationWideNameDoesNotTouchTheStore)
{
  // The shared folder may hold anything under "<organisation>.ini"; the
  // store neither reads it nor fails because of it.
  const std::string file = ConfigurationWorld::remoteHostFile();
  const std::string folder = QFileInfo(QString::fromStdString(file)).path().toStdString();
  norvale::testing::makeFolder(folder, 0755);
  norvale::testing::makeFolder(folder + ".ini", 0755);

  SmartPtr<dm::RemoteHostSettings> store = open();
  ASSERT_TRUE(store->isWritable());
  for (const char* key : {kAllow, kPasswordKey}) {
    bool succeeded = false;
    store->setStringValue(key, "true", [&succeeded](const std::string&) { succeeded = true; },
                          [key](hx::ErrorID e) { ADD_FAILURE() << key << ": " << e; });
    EXPECT_TRUE(succeeded) << key;
  }
  EXPECT_EQ(ConfigurationWorld::fileValue(file, kAllow), "true");
  EXPECT_EQ(open()->valueAsString(kPasswordKey, ""), "true");
}

TEST(AccessPasswords, ATypedPasswordMatchesOnlyAReadableStoredOne)
{
  ConfigurationWorld world;
  world.role(tirem::remoteHost);
  dm::Configuration_w_Qt& config = world.make();
  EXPECT_TRUE(config.matchesSettingsAccessPassword("")) << "none set yet";
  config.setSettingsAccessPassword("dialog-pw");
  config.setComputerAccessPassword("access-pw");
  EXPECT_TRUE(config.matchesSettingsAccessPassword("dialog-pw"));
  EXPECT_FALSE(config.matchesSettingsAccessPassword("access-pw"));
  EXPECT_TRUE(config.matchesComputerAccessPassword("access-pw"));
  EXPECT_FALSE(config.matchesComputerAccessPassword(""));
  ConfigurationWorld host;
  host.role(tirem::host);
  EXPECT_FALSE(host.make().matchesComputerAccessPassword("")) << "no remote-host settings";
}

TEST_F(RemoteHostStore, AnotherAccountReadsTheSwitchesButChangesNothing)
{
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a child as another user";
  {
    SmartPtr<dm::RemoteHostSettings> owner = open();
    owner->setValue(kAllow, QVariant(false));
    owner->setValue(kPasswordKey, QVariant(QStringLiteral("owner-pass")));
  }
  const std::string before = norvale::testing::readFile(ConfigurationWorld::remoteHostFile());
  // Each failed expectation sets one bit of the child's exit code.
  const int code = norvale::testing::runUnprivileged([] {
    int failures = 0;
    norvale::testing::LogCapture log;
    SmartPtr<dm::RemoteHostSettings> reader = open();
    if (!reader->isReadable() || reader->isWritable()) failures |= 1;
    if (reader->valueAsBool(kAllow, true)) failures |= 2;
    if (!reader->valueAsString(kPasswordKey, "").empty()) failures |= 4;
    hx::ErrorID reported = hx::NoError;
    bool succeeded = false;
    reader->setStringValue(kAllow, "true", [&succeeded](const std::string&) { succeeded = true; },
                           [&reported](hx::ErrorID e) { reported = e; });
    if (succeeded || reported == hx::NoError) failures |= 8;
    if (log.linesWith("registry access failed due to: ").empty()) failures |= 16;
    if (reader->valueAsBool(kAllow, true)) failures |= 32;
    if (reader->canReadSecrets()) failures |= 64;
    return failures;
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(norvale::testing::readFile(ConfigurationWorld::remoteHostFile()), before);

  // A store this account may not open at all reads as unreadable.
  ASSERT_EQ(::chmod(ConfigurationWorld::remoteHostFile().c_str(), 0600), 0);
  EXPECT_EQ(norvale::testing::runUnprivileged([] { return open()->isReadable() ? 1 : 0; }), 0);
}

TEST(ConfigurationChanges, AnotherProcessSeesThemAfterSync)
{
  ConfigurationWorld world;
  world.role(tirem::remoteHost);
  dm::Configuration_w_Qt& config = world.make();
  EXPECT_TRUE(config.getAllowRemoteAccess());
  EXPECT_EQ(config.getPreferedCompanyAccount(), "");
  // The child is a copy of this process with stores of its own.
  const norvale::testing::ChildOutcome child = norvale::testing::runInChild([&world] {
    world.config->setAllowRemoteAccess(false);
    world.config->setPreferedCompanyAccount("acme");
    world.config->setDefaultConnectId("4711");
    world.config->sync();
  });
  ASSERT_TRUE(WIFEXITED(child.status) && WEXITSTATUS(child.status) == 0) << child.errors;
  config.sync();
  EXPECT_FALSE(config.getAllowRemoteAccess());
  EXPECT_EQ(config.getPreferedCompanyAccount(), "acme");
  EXPECT_EQ(config.getDefaultConnectId(), "4711");
}

}  // namespace
