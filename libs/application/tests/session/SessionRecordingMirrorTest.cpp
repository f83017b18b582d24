// The owner's session mirrors its recorder's two states: each change gives
// its recording event and an announcement, in the order the events and the
// announcements come, and a closing session waits for the recorder to stop.
#include "support/SessionEndWorld.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

namespace application::testing {
namespace {

using dm::SessionImpl;

class SessionRecordingMirror : public SessionEndWorld {
protected:
  void SetUp() override
  {
    SessionSettings settings;
    // The events then take the owner's route into both chats.
    settings.recordingHidden = false;
    session = open(settings);
    ASSERT_TRUE(session);
  }
  // The recorder shows these states; what the session made of them.
  std::vector<std::string> show(bool recording, bool paused)
  {
    postings.clear();
    recorderOf(session).show(recording, paused);
    main.drain();
    return seen("");
  }
  std::string owner() const { return supporter->displayName(); }

  SmartPtr<SessionImpl> session;
};

const std::string cNotify = "notify SESSION_OPEN";

TEST_F(SessionRecordingMirror, AStartGivesOneEventWithTheFileNamesThenOneAnnouncement)
{
  EXPECT_EQ(show(true, false), (std::vector<std::string>{"inquiry 40 0", "session 40 0", cNotify}));
  EXPECT_TRUE(session->isRecording());
  EXPECT_FALSE(session->isPauseRecording());
  const std::string started = details(sessionChat).back();
  EXPECT_TRUE(std::regex_match(started, std::regex("System\\|40\\|0\\|0\\|([^|]+)\\.swf\\|\\1\\.html"))) << started;
}

TEST_F(SessionRecordingMirror, TheStopGivesTheRoundedSecondsAndTheSize)
{
  const struct {
    std::uint32_t ms;
    const char* seconds;
  } cases[] = {{1499, "1"}, {1500, "2"}, {0, "0"}, {61999, "62"}};
  for (const auto& c : cases) {
    show(true, false);
    recorderOf(session).durationMs = c.ms;
    recorderOf(session).sizeBytes = 4096;
    EXPECT_EQ(show(false, false), (std::vector<std::string>{"inquiry 41 " + std::string(c.seconds),
                                                            "session 41 " + std::string(c.seconds), cNotify}));
    EXPECT_TRUE(std::regex_match(details(sessionChat).back(),
                                 std::regex("System\\|41\\|" + std::string(c.seconds) + "\\|4096\\|[^|]+\\.swf\\|[^|]+\\.html")))
        << details(sessionChat).back();
    EXPECT_FALSE(session->isRecording());
  }
}

TEST_F(SessionRecordingMirror, APauseWhileNotRecordingOnlyAnnounces)
{
  EXPECT_EQ(show(false, true), std::vector<std::string>{cNotify});
  EXPECT_TRUE(session->isPauseRecording());
  EXPECT_EQ(show(false, false), std::vector<std::string>{cNotify});
}

TEST_F(SessionRecordingMirror, PauseAndResumeWhileRecordingCarryTheOwnersNameAndRole)
{
  show(true, false);
  EXPECT_EQ(show(true, true), (std::vector<std::string>{"inquiry 42 " + owner(), "session 42 " + owner(), cNotify}));
  EXPECT_EQ(details(sessionChat).back(), "System|42|" + owner() + "|ROLE_SUPPORTER");
  EXPECT_EQ(show(true, false), (std::vector<std::string>{"inquiry 43 " + owner(), "session 43 " + owner(), cNotify}));
  EXPECT_EQ(details(sessionChat).back(), "System|43|" + owner() + "|ROLE_SUPPORTER");
}

TEST_F(SessionRecordingMirror, ASignalWithoutAChangeGivesNothing)
{
  show(true, true);
  EXPECT_TRUE(show(true, true).empty());
  EXPECT_TRUE(show(true, true).empty());
}

TEST_F(SessionRecordingMirror, AChangeOfBothGivesBothEventsBeforeTheTwoAnnouncements)
{
  // Both announcements see both flags set; the events of both changes come
  // before either.
  EXPECT_EQ(show(true, true), (std::vector<std::string>{"inquiry 40 0", "session 40 0", "inquiry 42 " + owner(),
                                                        "session 42 " + owner(), cNotify, cNotify}));
  // Stopping a paused recording: the stop, then no pause event (it no
  // longer records), then the two announcements.
  EXPECT_EQ(show(false, false), (std::vector<std::string>{"inquiry 41 0", "session 41 0", cNotify, cNotify}));
}

TEST_F(SessionRecordingMirror, AClosingSessionWaitsInStoppingRecordUntilTheRecorderStops)
{
  for (const bool pausedOnly : {false, true}) {
    if (pausedOnly) {
      session = open();
      ASSERT_TRUE(session);
    }
    show(!pausedOnly, pausedOnly);
    CallAnswers answers;
    session->close(session->localCaller(), answers.ok(), answers.err());
    main.drain();
    EXPECT_EQ(session->state(), dm::SESSION_STOPPING_RECORD) << pausedOnly;
    EXPECT_TRUE(answers.got.empty());
    show(false, false);
    EXPECT_EQ(session->state(), dm::SESSION_CLOSED) << pausedOnly;
    EXPECT_EQ(seen("notify SESSION_START_COLLECTING_COMMENTS").size(), 1u);
    main.drain();
    EXPECT_EQ(answers.got, std::vector<std::string>{"ok"}) << pausedOnly;
  }
}

}  // namespace
}  // namespace application::testing
