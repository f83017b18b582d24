#include "domainmodel/values/Comment.h"
#include "support/ConfigurationWorld.h"
#include "support/RecordingMessage.h"

#include <QFile>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace application::testing;
namespace dm = application::dm;

TEST(StorageModes, FollowThePrivilegeOfTheProcess)
{
  struct Case {
    norvale::PrivilegeOfProcess privilege;
    dm::StorageMode user, global;
  };
  const std::vector<Case> cases = {
      {norvale::STARTED_AS_SERVICE, dm::NO_STORAGE, dm::NO_STORAGE},
      {norvale::SHUTDOWN_ALL_INSTANCES, dm::NO_STORAGE, dm::NO_STORAGE},
      {norvale::STARTED_BY_SERVICE_AS_INTERACTIVE, dm::STORAGE_IN_REGISTRY, dm::STORAGE_IN_REGISTRY},
      {norvale::STARTED_BY_SERVICE_AS_NON_INTERACTIVE, dm::NO_STORAGE, dm::STORAGE_IN_REGISTRY},
      {norvale::STARTED_BY_USER_LEVELD_AS_NON_INTERACTIVE, dm::NO_STORAGE, dm::NO_STORAGE},
      {norvale::STARTED_BY_USER_AS_INTERACTIVE, dm::STORAGE_IN_REGISTRY, dm::NO_STORAGE},
      {norvale::UNDEFINED_PRIVILEGE_MODE, dm::NO_STORAGE, dm::NO_STORAGE},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dm::UserStorage::create(c.privilege).mode(), c.user) << c.privilege;
    EXPECT_EQ(dm::GlobalStorage::create(c.privilege).mode(), c.global) << c.privilege;
  }
  EXPECT_EQ(dm::UserStorage::create(dm::STORAGE_BESIDE_APP).mode(), dm::STORAGE_BESIDE_APP);
}

TEST(ConfigurationStores, TheRoleDecidesOnTheRemoteHostSettings)
{
  struct Case {
    bool withRole;
    tirem::COMPONENT_ROLE role;
    bool remoteHostSettings;
  };
  const std::vector<Case> cases = {{true, tirem::guest, true},
                                   {true, tirem::remoteHost, true},
                                   {true, tirem::remoteHostSetup, true},
                                   {true, tirem::host, false},
                                   {true, tirem::hostSetup, false},
                                   {false, tirem::roleUndefined, false}};
  for (const Case& c : cases) {
    ConfigurationWorld world;
    if (c.withRole) world.role(c.role);
    dm::Configuration_w_Qt& config = world.make();
    EXPECT_EQ(config.getType(), "Configuration");
    EXPECT_EQ(config.getVersion(), "1.0");
    EXPECT_EQ(config.hasRemoteHostSettings(), c.remoteHostSettings) << c.role;
    EXPECT_TRUE(config.hasUserStore());
    // The remote-host switches without their store: nothing written, and
    // access is not allowed.
    config.setPrintKeyForSupportRequest(true);
    EXPECT_EQ(config.getPrintKeyForSupportRequest(), c.remoteHostSettings) << c.role;
    EXPECT_EQ(config.getAllowRemoteAccess(), c.remoteHostSettings) << c.role;
  }
}

TEST(ConfigurationStores, WithoutPerUserStoreNothingOfTheUserIsKept)
{
  ConfigurationWorld world;
  dm::Configuration_w_Qt& config = world.make({}, dm::NO_STORAGE);
  EXPECT_FALSE(config.hasUserStore());
  config.setUserAlias("Ada");
  config.setIndexOfLastViewTab(3);
  EXPECT_EQ(config.getUserAlias(), "");
  EXPECT_EQ(config.getIndexOfLastViewTab(), 0);
  EXPECT_EQ(world.config->requests, 0);
  EXPECT_FALSE(QFile::exists(QString::fromStdString(ConfigurationWorld::userFile())));
  // An abstract gets a key but is not kept.
  EXPECT_FALSE(config.saveInquiryAbstractJson("{}").empty());
  EXPECT_TRUE(config.inquiryAbstracts().empty());
}

TEST(SessionComments, ThreeDefaultsUnlessTheCommandLineConfiguresOthers)
{
  ConfigurationWorld world;
  const dm::SessionComments defaults = world.make().getSessionComments();
  ASSERT_EQ(defaults.size(), 3u);
  const std::vector<std::pair<int, std::string>> expected = {
      {1, "Startkommentar"}, {2, "Ein weiterer Teilnehmer ist beigetreten"}, {3, "Endekommentar"}};
  for (int id = 0; id < 3; ++id) {
    const dm::Comment& c = defaults.at(id);
    EXPECT_EQ(c.id, id);
    EXPECT_EQ(c.timing, expected[id].first);
    EXPECT_EQ(c.caption, expected[id].second);
    EXPECT_EQ(c.name, "standard" + std::to_string(id));
    EXPECT_EQ(c.kind, 2);
    EXPECT_EQ(c.reserved, 0);
    EXPECT_TRUE(c.value.empty() && c.presetValue.empty());
  }

  ConfigurationWorld custom;
  const dm::SessionComments comments =
      custom
          .make({"--CustomSessionComment0", "3", "ticket", "Ticketnummer", "T-", "0", "--CustomSessionComment7", "1",
                 "seven", "Sieben", "", "4", "9"})
          .getSessionComments();
  ASSERT_EQ(comments.size(), 4u);
  dm::Comment start(0, "Ticketnummer");
  start.timing = 3;
  start.name = "ticket";
  start.presetValue = "T-";
  start.kind = 0;
  EXPECT_EQ(comments.at(0), start);
  EXPECT_EQ(comments.at(1), defaults.at(1));
  EXPECT_EQ(comments.at(2), defaults.at(2));
  dm::Comment seventh(7, "Sieben");
  seventh.timing = 1;
  seventh.name = "seven";
  seventh.kind = 4;
  seventh.reserved = 9;
  EXPECT_EQ(comments.at(7), seventh);
}

TEST(SessionComments, AnEqualMapChangesNothing)
{
  ConfigurationWorld world;
  CountingConfiguration& config = world.make();
  dm::SessionComments comments = config.getSessionComments();
  config.setSessionComments(comments);
  EXPECT_EQ(config.requests, 0);
  comments.at(1).value = "answered";
  config.setSessionComments(comments);
  EXPECT_EQ(config.requests, 1);
  EXPECT_EQ(config.getSessionComments().at(1).value, "answered");
}

TEST(DefaultConnectId, PrecedenceAndWriteBack)
{
  struct Case {
    std::string stored;
    std::vector<std::string> words;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"", {}, ""},
      {"111", {}, "111"},
      {"111", {"--connectTo", "222"}, "222"},
      {"111", {"--SessionId", "333"}, "333"},
      {"111", {"--connectTo", "222", "--SessionId", "333"}, "333"},
  };
  for (const Case& c : cases) {
    {
      ConfigurationWorld seed;
      seed.make().setDefaultConnectId(c.stored);
      seed.config->sync();
    }
    ConfigurationWorld world;
    dm::Configuration_w_Qt& config = world.make(c.words);
    EXPECT_EQ(config.getDefaultConnectId(), c.expected) << c.words.size();
    config.sync();
    ConfigurationWorld later;
    EXPECT_EQ(later.make().getDefaultConnectId(), c.expected) << "written back";
  }
}

TEST(DefaultConnectId, AutoConnectOnlyForTheGivenSession)
{
  struct Case {
    std::vector<std::string> words;
    std::string id;
    bool expected;
  };
  const std::vector<Case> cases = {{{"--SessionId", "333"}, "333", true},
                                   {{"--SessionId", "333"}, "334", false},
                                   {{"--SessionId", ""}, "", false},
                                   {{}, "", false},
                                   {{}, "333", false}};
  for (const Case& c : cases) {
    ConfigurationWorld world;
    EXPECT_EQ(world.make(c.words).useAutoConnectFor(c.id), c.expected) << c.id;
  }
}

}  // namespace

namespace {

TEST(SessionComments, TheSerialisedFormKeepsTheFieldOrder)
{
  application::dm::Comment comment(12, "Firma");
  comment.timing = application::dm::TIMING_SESSION_END;
  comment.value = "acme";
  comment.presetValue = "preset";
  comment.kind = 4;
  comment.reserved = 7;
  sl::testing::RecordingMessage message;
  comment.serialize(message);
  const std::vector<std::string> expected = {
      "WriteSignedInt(12)",     "WriteSignedInt(3)",        "WriteString(standard12)", "WriteString(Firma)",
      "WriteString(acme)",      "WriteString(preset)",      "WriteSignedInt(4)",       "WriteSignedInt(7)"};
  EXPECT_EQ(message.operations(), expected);
  message.rewind();
  application::dm::Comment read;
  read.deserialize(message);
  EXPECT_EQ(message.mismatches(), 0);
  EXPECT_EQ(read, comment);
}

}  // namespace
