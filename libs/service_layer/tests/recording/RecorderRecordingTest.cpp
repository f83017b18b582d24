// Recording into the movie: pause marks and key frames in the meta data,
// key frames at the 250 ms check, the stop and what arrives after it, and
// a finished recording read back by the independent reader.
#include "RecorderTesting.h"

#include "depreciated/messaging/SharedPropertyRMI.h"
#include "recording/RecorderConnector.h"
#include "recording/flash/SWF_Movie.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace recordingtest;
using R = service::recording::RecorderRMI;
using States = std::vector<R::RecState>;

// The control values in the meta data, in order: for every record, each
// value type it names ("KeyFrameData", "PauseData" with its flag).
std::vector<std::string> marks(const std::vector<ReadRecord>& meta)
{
  std::vector<std::string> out;
  for (const ReadRecord& r : meta) {
    if (r.xml.find("OnSetSlotsEvent") == std::string::npos) continue;
    const std::string text = r.text();
    if (text.find("KeyFrameData") != std::string::npos) out.push_back("key frame");
    if (text.find("PauseData") != std::string::npos)
      out.push_back(std::regex_search(text, std::regex("PauseData[^>]*>\\s*<Val[^>]*/>\\s*<Val type=\"xs:boolean\" val=\"true\"")) ? "pause begins" : "pause ends");
  }
  return out;
}

// The stream positions the key frames in the meta data name.
std::vector<std::uint32_t> keyFramePositions(const std::vector<ReadRecord>& meta)
{
  std::vector<std::uint32_t> out;
  // The second value of a KeyFrameData is its stream position.
  const std::regex position("KeyFrameData[^>]*>\\s*<Val[^>]*val=\"[0-9]+\"[^>]*/>\\s*<Val[^>]*val=\"([0-9]+)\"");
  for (const ReadRecord& r : meta) {
    if (r.xml.find("OnSetSlotsEvent") == std::string::npos) continue;
    const std::string text = r.text();
    std::smatch found;
    if (text.find("KeyFrameData") != std::string::npos && std::regex_search(text, found, position))
      out.push_back(static_cast<std::uint32_t>(std::stoul(found[1])));
  }
  return out;
}

// What reached the stream data for one object: "Copy" (with the level it
// carried) and the pulses, in order.
std::vector<std::string> streamOf(const std::vector<ReadRecord>& stream, const std::string& object)
{
  std::vector<std::string> out;
  const std::regex level("val=\"(-?[0-9]+)\"");
  for (const ReadRecord& r : stream) {
    if (r.xml.find("ref=\"" + object) == std::string::npos && r.xml.find("/" + object + "\"") == std::string::npos)
      continue;
    std::smatch found;
    const bool copy = r.xml.find("foo=\"Copy\"") != std::string::npos;
    const bool pulse = r.xml.find("foo=\"OnPulseEvent\"") != std::string::npos;
    if (!copy && !pulse) continue;
    std::string level_text = std::regex_search(r.xml, found, level) ? std::string(found[1]) : "?";
    out.push_back(std::string(copy ? "state " : "pulse ") + level_text);
  }
  return out;
}

struct Registered : RecorderBench {
  Registered()
  {
    desk = beacon("desk", 10);
    recorder->setStreamDataSource(R::cDefaultDesktopStream, desk->createWeakReference(), desk, 0);
    settle();
  }
  SmartPtr<Beacon> desk;
};

TEST(RecorderRecording, TakenOutOfItsServerTheRecorderLetsItsChannelsGo)
{
  // The recorder goes on the server's thread while the runs of its channels'
  // joining may still be due on the recorder's thread; rounds give that
  // overlap its chances (a channel destroyed while one of its runs is under
  // way shows under ThreadSanitizer).
  for (int round = 0; round < 20; ++round) {
    RecorderBench b;
    ASSERT_TRUE(sl::testing::eventually([&] { return b.server->getConnectedClients(sl::CB_RECORDER) == 2; }))
        << round;
    bool removed = false;
    ASSERT_TRUE(hx::testsupport::runOn(b.serverThread.thread, [&] { removed = b.server->removeObject(b.recorder.get()); }));
    EXPECT_TRUE(removed) << round;
    EXPECT_FALSE(b.recorder->getDataConnector()) << round;
    EXPECT_FALSE(b.recorder->getMetaConnector()) << round;
    EXPECT_TRUE(sl::testing::eventually([&] { return b.server->getConnectedClients(sl::CB_RECORDER) == 0; }))
        << round;
  }
}

TEST(RecorderRecording, ResumingFromPreparedRecordsWithoutAPauseMark)
{
  Registered b;
  b.start("prepared", true);
  b.recorder->pause(false);
  b.settle();
  ASSERT_EQ(b.recorder->getRecState(), R::RECORDING);
  EXPECT_FALSE(b.recorder->getRootObject()->hasSlot(R::cPause));
  EXPECT_TRUE(b.desk->isRecording(b.recorder->getDataStreamsChannel()));
  b.recorder->stopRecording();
  b.settle();
  const boost::json::object answer = readRecording(b.movie("prepared") + ".swf");
  ASSERT_FALSE(answer.contains("error")) << answer.at("error");
  EXPECT_TRUE(marks(recordsIn(answer, "MetaData")).empty());
}

TEST(RecorderRecording, APauseAndAResumeMarkKeyFramePauseBeginAndEndAndTheSourcesStartAnew)
{
  Registered b;
  b.start("pause", false);
  b.desk->pulse(11);
  b.drain();
  b.recorder->pause(true);
  b.settle();
  EXPECT_FALSE(b.desk->isRecording(b.recorder->getDataStreamsChannel()));
  EXPECT_FALSE(b.recorder->hasKeyFrameTimer());
  b.desk->pulse(12);
  b.drain();
  b.recorder->pause(false);
  b.settle();
  EXPECT_TRUE(b.recorder->hasKeyFrameTimer());
  b.desk->pulse(13);
  b.drain();
  b.recorder->stopRecording();
  b.settle();

  const boost::json::object answer = readRecording(b.movie("pause") + ".swf");
  ASSERT_FALSE(answer.contains("error")) << answer.at("error");
  EXPECT_EQ(marks(recordsIn(answer, "MetaData")), (std::vector<std::string>{"key frame", "pause begins", "pause ends"}));
  // The pulse during the pause is not recorded; the state after the resume
  // carries it.
  EXPECT_EQ(streamOf(recordsIn(answer, "StreamData"), "desk"),
            (std::vector<std::string>{"state 10", "pulse 11", "state 12", "pulse 13"}));
}

TEST(RecorderRecording, AKeyFrameComesAtTheCheckOnceTheWrittenStreamDataPassesItsPosition)
{
  Registered b;
  b.start("keyframe", false);
  StateLog seen(*b.recorder);
  b.observe(seen);
  const SmartPtr<service::SWF_Movie> movie = b.recorder->getMovie();
  ASSERT_TRUE(movie);
  const std::uint32_t due = b.recorder->getNextKeyFramePos();
  EXPECT_EQ(due, movie->getStreamDataLocation().second + 512000u);

  // Idle: however often the check runs, no key frame.
  b.timer.ticks(64);
  b.settle();
  EXPECT_TRUE(seen.states().empty());

  // Enough data to pass the position; nothing happens before the check.
  b.desk->pulse(1, 600000);
  b.drain();
  ASSERT_GT(movie->getStreamDataLocation().second, due);
  EXPECT_TRUE(seen.states().empty());
  EXPECT_FALSE(b.recorder->getRootObject()->hasSlot(R::cKeyFrame));

  b.recorder->clearLogs();
  b.timer.ticks(17);
  b.settle();
  // Both changes seen, no state reported, the slot written and the next
  // position moved on from the data written now.
  EXPECT_EQ(seen.states(), (States{R::PAUSING, R::RECORDING}));
  EXPECT_TRUE(b.recorder->reports().empty());
  EXPECT_TRUE(b.recorder->getRootObject()->hasSlot(R::cKeyFrame));
  EXPECT_EQ(b.recorder->getNextKeyFramePos(), movie->getStreamDataLocation().second + 512000u);
  EXPECT_TRUE(b.desk->isRecording(b.recorder->getDataStreamsChannel()));

  seen.clear();
  b.timer.ticks(64);
  b.settle();
  EXPECT_TRUE(seen.states().empty());
}

TEST(RecorderRecording, AKeyFrameDistanceBelowTheLeastIsRaisedAndALargerOneKept)
{
  Registered b;
  const struct {
    unsigned asked;
    std::uint32_t used;
  } cases[] = {{1000, 512000}, {2000000, 2000000}};
  for (const auto& c : cases) {
    b.start("distance" + std::to_string(c.asked), false, c.asked);
    EXPECT_EQ(b.recorder->getKeyFrameIntervalBytes(), c.used) << c.asked;
    EXPECT_EQ(b.recorder->getNextKeyFramePos(), b.recorder->getMovie()->getStreamDataLocation().second + c.used)
        << c.asked;
    b.recorder->stopRecording();
    b.settle();
  }
}

TEST(RecorderRecording, UniqueMovieNamesSkipFilesAndFolders)
{
  RecorderBench b;
  std::ofstream(b.movie("rec.swf")) << "taken";
  std::filesystem::create_directories(b.movie("rec_1.swf"));
  b.start("rec", true);
  EXPECT_EQ(b.recorder->getMoviePath(), b.movie("rec_2.swf"));
  EXPECT_TRUE(std::filesystem::is_regular_file(b.movie("rec_2.swf")));
  EXPECT_TRUE(std::filesystem::is_regular_file(b.movie("rec_2.html")));
  EXPECT_FALSE(std::filesystem::exists(b.movie("rec.html")));
  // And a missing folder of the path is made.
  b.recorder->stopRecording();
  b.settle();
  b.start("deeper/still/rec", true);
  EXPECT_EQ(b.recorder->getMoviePath(), b.movie("deeper/still/rec.swf"));
  EXPECT_TRUE(std::filesystem::is_regular_file(b.movie("deeper/still/rec.swf")));
}

TEST(RecorderRecording, ASecondStopIsRefusedAndTheFinishedFileKeepsItsSize)
{
  Registered b;
  b.start("stop", false);
  b.desk->pulse(1, 1000);
  b.drain();
  b.recorder->stopRecording();
  b.settle();
  ASSERT_EQ(b.recorder->getLastError(), hx::NoError);
  const unsigned size = b.recorder->getRecordingSizeBytes();
  EXPECT_EQ(size, std::filesystem::file_size(b.movie("stop.swf")));
  b.recorder->clearLogs();
  b.recorder->stopRecording();
  b.settle();
  const auto reports = b.recorder->reports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].state, R::STOPPED);
  EXPECT_EQ(reports[0].error, hx::sl_WrongState);
  EXPECT_EQ(b.recorder->getMoviePath(), b.movie("stop.swf"));
  EXPECT_EQ(b.recorder->getRecordingSizeBytes(), size);
  EXPECT_EQ(std::filesystem::file_size(b.movie("stop.swf")), size);
}

TEST(RecorderRecording, MessagesAfterTheStopAreDroppedAndCountedAndTheFileEndsWithItsTail)
{
  Registered b;
  b.start("race", false);
  const SmartPtr<service::recording::RecorderConnector> data = b.recorder->getDataConnector();
  std::atomic<bool> running{true};
  std::atomic<int> sent{0};
  // A source thread that keeps sending while the recording stops.
  std::thread source([&] {
    while (running.load()) {
      b.desk->pulse(sent.fetch_add(1), 300);
      std::this_thread::yield();
    }
  });
  ASSERT_TRUE(sl::testing::eventually([&] { return data->getWrittenCount() > 20; }));
  b.recorder->stopRecording();
  b.settle();
  running = false;
  source.join();
  b.drain();
  const std::uint32_t written = data->getWrittenCount();
  const std::uint32_t dropped = data->getDroppedCount();
  // Messages that still reach the channel now are dropped and counted.
  for (int i = 0; i < 5; ++i) {
    SmartPtr<sl::SerialScatterGather> late(new sl::SerialScatterGather());
    late->mXml.write("<Msg><Cmd ref=\"desk\" foo=\"OnPulseEvent\"/></Msg>");
    (*b.server->getWriteEvent())(sl::AddressLabel(data->getId()), late, sl::SourceSinkConnector::gEmptyEvent);
  }
  b.drain();
  EXPECT_EQ(data->getDroppedCount(), dropped + 5);
  EXPECT_EQ(data->getWrittenCount(), written);
  // Everything handed to the movie is in it and nothing came after the
  // tail: the reader finds the whole movie.
  const boost::json::object answer = readRecording(b.movie("race.swf"));
  ASSERT_FALSE(answer.contains("error")) << answer.at("error");
  EXPECT_EQ(answer.at("header").at("fileLength").as_int64(), answer.at("fileSize").as_int64());
  EXPECT_EQ(recordsIn(answer, "StreamData").size(), written);
  // Every written message but the subscription's opening (the source's copy
  // and the subscribe response, once each) is a pulse the source sent (how
  // many more it sent while the stop ran depends on the scheduler: a loaded
  // machine let it send none).
  std::size_t pulses = 0, copies = 0, responses = 0;
  for (const ReadRecord& r : recordsIn(answer, "StreamData")) {
    if (r.xml.find("foo=\"OnPulseEvent\"") != std::string::npos) {
      ++pulses;
    } else if (r.xml.find("foo=\"Copy\"") != std::string::npos) {
      ++copies;
    } else {
      EXPECT_NE(r.xml.find("foo=\"OnSubscribeResponse\""), std::string::npos) << r.xml;
      ++responses;
    }
  }
  EXPECT_EQ(copies, 1u);
  EXPECT_LE(responses, 1u);
  EXPECT_LE(pulses, static_cast<std::size_t>(sent.load()));
}

TEST(RecorderRecording, AFinishedRecordingReadsBackIndependently)
{
  Registered b;
  SmartPtr<Beacon> mouse = b.beacon("mouse", 20);
  b.recorder->setStreamDataSource(R::cDefaultMouseStream, mouse->createWeakReference(), mouse, 0);
  b.start("whole", false);
  auto step = [&](const std::function<void()>& act) {
    b.clock.advanceMs(100);
    act();
    b.drain();
    b.settle();
  };
  step([&] { b.desk->pulse(11); });
  step([&] { mouse->pulse(21); });
  step([&] { b.desk->pulse(12, 600000); });
  step([&] { b.timer.ticks(17); });
  step([&] { mouse->pulse(22); });
  step([&] { b.recorder->pause(true); });
  step([&] { b.recorder->pause(false); });
  step([&] { b.desk->pulse(13, 600000); });
  step([&] { b.timer.ticks(17); });
  step([&] { mouse->pulse(23); });
  step([&] { b.recorder->stopRecording(); });

  const boost::json::object answer = readRecording(b.movie("whole.swf"));
  ASSERT_FALSE(answer.contains("error")) << answer.at("error");
  const std::vector<ReadRecord> meta = recordsIn(answer, "MetaData");
  const std::vector<ReadRecord> stream = recordsIn(answer, "StreamData");
  std::string metaText;
  for (const ReadRecord& r : meta) metaText += r.text();
  // The control slots name every stream as URP XML.
  const std::string address = b.server->getNetworkAddress();
  for (const std::string& slot : {R::cDefaultDesktopStream, R::cDefaultMouseStream,
                                  service::recording::FlashRecorderServer::cControlSlot})
    EXPECT_NE(metaText.find(slot), std::string::npos) << slot;
  EXPECT_NE(metaText.find(address + "desk"), std::string::npos);
  EXPECT_NE(metaText.find(address + "mouse"), std::string::npos);
  for (const ReadRecord& r : meta) {
    const std::string text = r.text();
    if (text.find("KeyFrameData") != std::string::npos) {
      EXPECT_NE(text.find(R::cKeyFrame), std::string::npos);
    }
    if (text.find("PauseData") != std::string::npos) {
      EXPECT_NE(text.find(R::cPause), std::string::npos);
    }
  }
  // Two key frames of the check, one of the pause.
  EXPECT_EQ(marks(meta), (std::vector<std::string>{"key frame", "key frame", "pause begins", "pause ends", "key frame"}));

  // Each source's full state first, then its events, in order; again after
  // each key frame and after the resume.
  EXPECT_EQ(streamOf(stream, "desk"), (std::vector<std::string>{"state 10", "pulse 11", "pulse 12", "state 12",
                                                                 "state 12", "pulse 13", "state 13"}));
  EXPECT_EQ(streamOf(stream, "mouse"), (std::vector<std::string>{"state 20", "pulse 21", "state 21", "pulse 22",
                                                                  "state 22", "state 22", "pulse 23"}));
  for (std::size_t i = 1; i < stream.size(); ++i) EXPECT_LE(stream[i - 1].time, stream[i].time) << i;
  EXPECT_GT(stream.back().time, stream.front().time);

  // Every position a key frame names is where a packet begins.
  const std::vector<std::uint32_t> positions = keyFramePositions(meta);
  ASSERT_EQ(positions.size(), 3u);
  const std::vector<std::uint32_t> boundaries = packetBoundaries(answer, "StreamData");
  for (std::uint32_t position : positions) {
    EXPECT_NE(std::find(boundaries.begin(), boundaries.end(), position), boundaries.end()) << position;
    EXPECT_GT(position, 0u);
  }
}

}  // namespace
