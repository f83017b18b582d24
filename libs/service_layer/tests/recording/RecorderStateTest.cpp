// The recorder's states: every transition and refusal, what observers see,
// the recording time on the driven clock, failed preparations, and the
// reference maps.
#include "RecorderTesting.h"

#include "recording/RecordingPlayerPage.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace recordingtest;
using service::recording::FlashRecorderServer;
using service::recording::RecorderRMI;
using R = RecorderRMI;
namespace fs = std::filesystem;

using States = std::vector<R::RecState>;

TEST(RecorderState, EveryTransitionAndRefusalOfTheTable)
{
  RecorderBench b;
  StateLog seen(*b.recorder);
  b.observe(seen);
  struct Step {
    const char* what;
    std::function<void(FlashRecorderServer&)> trigger;
    R::RecState state;
    hx::ErrorID error;
    States notified;
  };
  const std::string name = b.movie("table");
  const std::string player = b.player();
  const Step steps[] = {
      {"resume while stopped", [](auto& r) { r.pause(false); }, R::STOPPED, hx::sl_WrongState, {}},
      {"pause while stopped", [](auto& r) { r.pause(true); }, R::STOPPED, hx::sl_WrongState, {}},
      {"stop while stopped", [](auto& r) { r.stopRecording(); }, R::STOPPED, hx::sl_WrongState, {}},
      {"prepare", [&](auto& r) { r.startRecording(name, player, 0, true); }, R::PREPARED, hx::NoError, {R::PREPARED}},
      {"start while prepared", [&](auto& r) { r.startRecording(name, player, 0, true); }, R::PREPARED,
       hx::sl_WrongState, {}},
      {"pause while prepared", [](auto& r) { r.pause(true); }, R::PREPARED, hx::sl_WrongState, {}},
      {"resume while prepared", [](auto& r) { r.pause(false); }, R::RECORDING, hx::NoError, {R::RECORDING}},
      {"resume while recording", [](auto& r) { r.pause(false); }, R::RECORDING, hx::NoError, {}},
      {"start while recording", [&](auto& r) { r.startRecording(name, player, 0, false); }, R::RECORDING,
       hx::sl_WrongState, {}},
      {"pause while recording", [](auto& r) { r.pause(true); }, R::PAUSING, hx::NoError, {R::PAUSING}},
      {"pause while pausing", [](auto& r) { r.pause(true); }, R::PAUSING, hx::sl_WrongState, {}},
      {"start while pausing", [&](auto& r) { r.startRecording(name, player, 0, true); }, R::PAUSING,
       hx::sl_WrongState, {}},
      {"resume while pausing", [](auto& r) { r.pause(false); }, R::RECORDING, hx::NoError, {R::RECORDING}},
      {"stop while recording", [](auto& r) { r.stopRecording(); }, R::STOPPED, hx::NoError, {R::STOPPED}},
      {"prepare and record", [&](auto& r) { r.startRecording(name, player, 0, false); }, R::RECORDING, hx::NoError,
       {R::PREPARED, R::RECORDING}},
      {"pause", [](auto& r) { r.pause(true); }, R::PAUSING, hx::NoError, {R::PAUSING}},
      {"stop while pausing", [](auto& r) { r.stopRecording(); }, R::STOPPED, hx::NoError, {R::STOPPED}},
      {"prepare again", [&](auto& r) { r.startRecording(name, player, 0, true); }, R::PREPARED, hx::NoError,
       {R::PREPARED}},
      {"stop while prepared", [](auto& r) { r.stopRecording(); }, R::STOPPED, hx::NoError, {R::STOPPED}},
  };
  for (const Step& step : steps) {
    b.recorder->clearLogs();
    seen.clear();
    step.trigger(*b.recorder);
    b.settle();
    EXPECT_EQ(b.recorder->getRecState(), step.state) << step.what;
    EXPECT_EQ(b.recorder->getLastError(), step.error) << step.what;
    EXPECT_EQ(seen.states(), step.notified) << step.what;
    // A refusal reports the unchanged state.
    const auto reports = b.recorder->reports();
    ASSERT_FALSE(reports.empty()) << step.what;
    if (step.error == hx::sl_WrongState) {
      EXPECT_EQ(reports.size(), 1u) << step.what;
      EXPECT_EQ(reports.front().state, step.state) << step.what;
    }
  }
  // Three preparations of one name: three movies, the last one's path kept.
  EXPECT_TRUE(fs::exists(name + "_2.swf"));
  EXPECT_EQ(b.recorder->getMoviePath(), name + "_2.swf");
}

TEST(RecorderState, AFailedPreparationReportsStoppedWithTheFailureAndThenWrongState)
{
  RecorderBench b;
  // A file where a folder of the movie's path would have to be made.
  std::ofstream(b.folder + "blocker") << "x";
  // A dangling link at the movie's name: the movie never follows one.
  fs::create_symlink(b.folder + "nowhere/target.swf", b.folder + "linked.swf");
  struct Case {
    const char* what;
    std::string name;
    bool prepareOnly;
    bool pageWritten;
  };
  const Case cases[] = {
      {"folder cannot be made, prepare only", b.folder + "blocker/sub/rec", true, false},
      {"folder cannot be made, prepare and record", b.folder + "blocker/sub/rec", false, false},
      {"movie cannot start, prepare and record", b.folder + "linked", false, true},
  };
  StateLog seen(*b.recorder);
  b.observe(seen);
  for (const Case& c : cases) {
    b.recorder->clearLogs();
    b.recorder->startRecording(c.name, b.player(), 0, c.prepareOnly);
    b.settle();
    const auto reports = b.recorder->reports();
    ASSERT_EQ(reports.size(), c.prepareOnly ? 1u : 2u) << c.what;
    EXPECT_EQ(reports[0].state, R::STOPPED) << c.what;
    EXPECT_NE(reports[0].error, hx::NoError) << c.what;
    EXPECT_NE(reports[0].error, hx::sl_WrongState) << c.what;
    if (!c.prepareOnly) {
      EXPECT_EQ(reports[1].state, R::STOPPED) << c.what;
      EXPECT_EQ(reports[1].error, hx::sl_WrongState) << c.what;
    }
    EXPECT_EQ(b.recorder->getRecState(), R::STOPPED) << c.what;
    EXPECT_EQ(b.recorder->getMoviePath(), "") << c.what;
    EXPECT_FALSE(b.recorder->getMovie()) << c.what;
    EXPECT_EQ(b.recorder->getRecordingSizeBytes(), 0u) << c.what;
    EXPECT_EQ(fs::exists(c.name + ".html"), c.pageWritten) << c.what;
  }
  EXPECT_TRUE(seen.states().empty());
  EXPECT_FALSE(fs::exists(b.folder + "blocker/sub"));
}

TEST(RecorderState, RecordingTimeCountsCompletedRecordingSpansOnTheDrivenClock)
{
  RecorderBench b;
  b.start("time", true);
  ASSERT_EQ(b.recorder->getRecState(), R::PREPARED);
  b.clock.advanceMs(1000);
  const struct {
    std::function<void()> trigger;
    std::int64_t thenMs;
    std::uint32_t durationAfter;
  } spans[] = {
      {[&] { b.recorder->pause(false); }, 5000, 0},
      {[&] { b.recorder->pause(true); }, 3000, 5000},
      {[&] { b.recorder->pause(false); }, 2000, 5000},
      {[&] { b.recorder->stopRecording(); }, 4000, 7000},
  };
  for (const auto& span : spans) {
    span.trigger();
    b.settle();
    EXPECT_EQ(b.recorder->getRecordingDurationMs(), span.durationAfter);
    b.clock.advanceMs(span.thenMs);
  }
  EXPECT_EQ(b.recorder->getRecordingDurationMs(), 7000u);
  // A report that repeats the state, whatever duration it carries, changes
  // path and error but neither the time nor the observers.
  StateLog seen(*b.recorder);
  b.observe(seen);
  hx::testsupport::runOn(RecorderBench::worker(), [&] {
    b.recorder->onStateEvent(R::STOPPED, "elsewhere.swf", 123456789ul, hx::sl_WrongState);
  });
  EXPECT_EQ(b.recorder->getRecordingDurationMs(), 7000u);
  EXPECT_EQ(b.recorder->getMoviePath(), "elsewhere.swf");
  EXPECT_EQ(b.recorder->getLastError(), hx::sl_WrongState);
  EXPECT_TRUE(seen.states().empty());
  // Until the next preparation.
  b.start("time", true);
  EXPECT_EQ(b.recorder->getRecordingDurationMs(), 0u);
}

// Read while the recording runs, the duration is the time recorded so far:
// the span in progress counts as it runs, a pause does not.
TEST(RecorderState, WhileRecordingTheDurationReadsTheTimeRecordedSoFar)
{
  RecorderBench b;
  b.start("running", false);
  ASSERT_EQ(b.recorder->getRecState(), R::RECORDING);
  const struct {
    const char* what;
    std::function<void()> trigger;
    std::int64_t thenMs;
    std::uint32_t durationThen;
  } steps[] = {
      {"recording", [] {}, 5000, 5000},
      {"paused", [&] { b.recorder->pause(true); }, 3000, 5000},
      {"recording again", [&] { b.recorder->pause(false); }, 2000, 7000},
      {"stopped", [&] { b.recorder->stopRecording(); }, 4000, 7000},
  };
  for (const auto& step : steps) {
    step.trigger();
    b.settle();
    b.clock.advanceMs(step.thenMs);
    EXPECT_EQ(b.recorder->getRecordingDurationMs(), step.durationThen) << step.what;
  }
}

TEST(RecorderState, SetReferenceReturnsWhatWasStoredAndANullReferenceErases)
{
  SmartPtr<RecorderRMI> recorder(new RecorderRMI());
  R::StreamRefs refs;
  auto ref = [](const std::string& path) {
    R::WeakReference made(new sl::presentation::WeakReferenceData());
    made->mResourcePath = path;
    made->mType = "Beacon";
    return made;
  };
  const R::WeakReference first = ref("srv/a");
  const R::WeakReference second = ref("srv/b");
  EXPECT_FALSE(recorder->setReference(refs, "s", first));
  EXPECT_EQ(recorder->getReference(refs, "s"), first);
  EXPECT_EQ(recorder->setReference(refs, "s", second), first);
  EXPECT_EQ(recorder->getReference(refs, "s"), second);
  EXPECT_EQ(recorder->setReference(refs, "s", R::WeakReference()), second);
  EXPECT_TRUE(refs.empty());
  EXPECT_FALSE(recorder->getReference(refs, "s"));
  EXPECT_FALSE(recorder->setReference(refs, "unknown", R::WeakReference()));
}

}  // namespace
