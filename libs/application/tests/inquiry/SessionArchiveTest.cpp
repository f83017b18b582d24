// The archived session data of an inquiry: its stored form, which fields a
// reader takes for each stored version, a text that does not read, and the
// archive of a running session with its own copy of the configuration.
#include "domainmodel/inquiry/SessionArchive.h"
#include "domainmodel/session/RemoteAccessConfigurationValue.h"
#include "presentation/AsJsonString.h"
#include "presentation/JsonMessage.h"
#include "support/SessionLogDoubles.h"
#include "support/KnownInstants.h"

#include <gtest/gtest.h>

#include <exception>
#include <string>

namespace application::testing {
namespace {

using dm::RemoteAccessConfigurationValue;
using dm::SessionArchive;

using application::testing::k20140307T090507;
constexpr const char* cTimeText = "\"2014-03-07T09:05:07:042Z\"";

std::string configText(const RemoteAccessConfigurationValue& value)
{
  sl::JsonMessage message;
  value.serialize(message);
  const std::string text = message.asCompactString();
  // The message's outer array holds the one value.
  return text.substr(1, text.size() - 2);
}

// The default configuration's stored form.
const std::string cDefaultConfig =
    R"(["1.3",0,true,1,0,true,false,false,false,false,"",false,false,[],false,true,false,true])";
// The same with a presentation, the recording shown, device policy 4,
// session-end policy 2 and the guest asked for permission.
const std::string cOtherConfig =
    R"(["1.3",1,false,4,2,true,true,false,false,false,"",false,false,[],false,true,false,true])";

RemoteAccessConfigurationValue::Ptr configOf(const std::string& text)
{
  const auto value = RemoteAccessConfigurationValue::createWithDefaults();
  sl::JsonMessage message;
  message.reset("[" + text + "]");
  value->deserialize(message);
  return value;
}

SessionArchive::Ptr readArchive(const std::string& text)
{
  SessionArchive::Ptr archive(new SessionArchive());
  sl::JsonMessage message;
  message.reset(text);
  archive->deserialize(message);
  return archive;
}

TEST(SessionArchive, ANewArchiveHoldsEmptyTextsTheDefaultConfigurationAndTheZeroTime)
{
  const SessionArchive::Ptr archive(new SessionArchive());
  EXPECT_EQ(archive->getType(), "SessionArchive");
  EXPECT_EQ(archive->getVersion(), "1.2");
  EXPECT_EQ(archive->sessionNameIdentity(), "");
  EXPECT_EQ(archive->sessionNameLockCode(), "");
  EXPECT_EQ(archive->sessionChatIdentity(), "");
  ASSERT_TRUE(archive->remoteAccessConfig());
  EXPECT_EQ(configText(*archive->remoteAccessConfig()), cDefaultConfig);
  EXPECT_TRUE(archive->sessionCreationTime().empty());
}

TEST(SessionArchive, TheStoredFormPutsTheChatBeforeTheLockCodeAndReadsBackEqual)
{
  LogSession session;
  session.sessionId = "12345678";
  session.chatIdentity = "Chat~s1";
  session.lockCode = "L0ck";
  session.created = dm::DateTime(k20140307T090507, 42);
  session.configuration = configOf(cOtherConfig);
  const auto archive = SessionArchive::create(session);
  ASSERT_TRUE(archive);

  // The archived configuration does not ask the guest.
  const std::string archivedConfig =
      R"(["1.3",1,false,4,2,true,false,false,false,false,"",false,false,[],false,true,false,true])";
  const std::string text = sl::asJsonString(*archive);
  EXPECT_EQ(text, std::string(R"([["1.2","SessionName~12345678","Chat~s1","L0ck",)") + archivedConfig + "," +
                      cTimeText + "]]");

  const auto back = readArchive(text);
  EXPECT_EQ(back->sessionNameIdentity(), "SessionName~12345678");
  EXPECT_EQ(back->sessionChatIdentity(), "Chat~s1");
  EXPECT_EQ(back->sessionNameLockCode(), "L0ck");
  ASSERT_TRUE(back->remoteAccessConfig());
  EXPECT_EQ(back->remoteAccessConfig()->startedAs(), 1u);
  EXPECT_EQ(back->remoteAccessConfig()->ioDevicePolicy(), 4u);
  EXPECT_EQ(back->sessionCreationTime(), dm::DateTime(k20140307T090507, 42));
  EXPECT_EQ(sl::asJsonString(*back), text);
}

TEST(SessionArchive, AReaderTakesTheFieldsItsStoredVersionCarries)
{
  const std::string texts = R"("SessionName~1","Chat~c","lock")";
  struct Row {
    std::string version;
    bool hasConfiguration;  // the stored text holds the configuration
    bool hasTime;           // and the creation time
    bool readsConfiguration;
    bool readsTime;
  };
  const Row rows[] = {
      {"1.0", false, false, false, false},
      {"1.1", true, false, true, false},
      {"1.2", true, true, true, true},
      {"2.0", true, true, true, true},
      {"*", true, true, true, true},
      {"0.0.0.0", true, true, true, true},
      // No version at all: only the three texts.
      {"", false, false, false, false},
      {"garbage", false, false, false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.version);
    std::string text = "[[\"" + row.version + "\"," + texts;
    if (row.hasConfiguration) text += "," + cOtherConfig;
    if (row.hasTime) text += std::string(",") + cTimeText;
    text += "]]";
    const auto archive = readArchive(text);
    EXPECT_EQ(archive->sessionNameIdentity(), "SessionName~1");
    EXPECT_EQ(archive->sessionChatIdentity(), "Chat~c");
    EXPECT_EQ(archive->sessionNameLockCode(), "lock");
    ASSERT_TRUE(archive->remoteAccessConfig());
    EXPECT_EQ(configText(*archive->remoteAccessConfig()), row.readsConfiguration ? cOtherConfig : cDefaultConfig);
    EXPECT_EQ(archive->sessionCreationTime(),
              row.readsTime ? dm::DateTime(k20140307T090507, 42) : dm::DateTime());
  }
}

TEST(SessionArchive, ATextThatDoesNotReadThrowsAndLeavesTheArchiveAsItWas)
{
  const std::string good = std::string(R"([["1.2","SessionName~1","Chat~c","lock",)") + cOtherConfig + "," +
                           cTimeText + "]]";
  const char* bad[] = {
      R"([["1.1","SessionName~2","Chat~d","other"]])",           // breaks off before the configuration
      R"([["1.2","SessionName~2","Chat~d","other",[1,2]]])",     // a configuration of another kind
      R"([["1.2","SessionName~2",7,"other"]])",                  // a number for a text
      R"(["1.2","SessionName~2","Chat~d","other"])",             // not a complex value
      R"([17])",
  };
  for (const char* text : bad) {
    SCOPED_TRACE(text);
    const auto archive = readArchive(good);
    sl::JsonMessage message;
    message.reset(text);
    EXPECT_THROW(archive->deserialize(message), std::exception);
    EXPECT_EQ(sl::asJsonString(*archive), good);
  }
}

TEST(SessionArchive, TheArchiveOfASessionThatAsksTheGuestDoesNotAskAndLeavesTheSessionsOwn)
{
  LogSession session;
  session.configuration = configOf(cOtherConfig);
  ASSERT_TRUE(session.configuration->askForSupportPermissionByGuest());
  const auto archive = SessionArchive::create(session);
  ASSERT_TRUE(archive->remoteAccessConfig());
  EXPECT_NE(archive->remoteAccessConfig().get(), session.configuration.get()) << "a copy of its own";
  EXPECT_FALSE(archive->remoteAccessConfig()->askForSupportPermissionByGuest());
  EXPECT_EQ(archive->remoteAccessConfig()->startedAs(), 1u);
  EXPECT_EQ(archive->remoteAccessConfig()->sessionEndPolicy(), 2u);
  EXPECT_TRUE(session.configuration->askForSupportPermissionByGuest());
  EXPECT_EQ(configText(*session.configuration), cOtherConfig);

  // A session without a configuration: the default one, which never asks.
  LogSession bare;
  const auto plain = SessionArchive::create(bare);
  ASSERT_TRUE(plain->remoteAccessConfig());
  EXPECT_EQ(configText(*plain->remoteAccessConfig()), cDefaultConfig);
  EXPECT_EQ(plain->sessionNameIdentity(), "SessionName~12345678");
  EXPECT_TRUE(plain->sessionCreationTime().empty());
}

}  // namespace
}  // namespace application::testing
