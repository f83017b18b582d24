// The recorder's sink channel on its own: messages delivered on the
// writer's thread while the movie is unlinked and stopped on another, and
// no backlog ever reported.
#include "RecordingReader.h"
#include "RecordingTestSupport.h"

#include "io/Path.h"
#include "presentation/SerialScatterGather.h"
#include "recording/RecorderConnector.h"
#include "recording/flash/SWF_Movie.h"
#include "support/RpcServerTesting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

namespace {

using namespace recordingtest;
using service::SWF_Movie;
using service::recording::RecorderConnector;
using R = service::recording::RecorderRMI;

SmartPtr<sl::SerialScatterGather> pulse(int n)
{
  SmartPtr<sl::SerialScatterGather> message(new sl::SerialScatterGather());
  message->mXml.write("<Msg><Cmd ref=\"src\" foo=\"OnPulseEvent\"><Val type=\"xs:int\" val=\"" + std::to_string(n) +
                      "\"/></Cmd></Msg>");
  return message;
}

TEST(RecorderConnector, MessagesRacingTheStopAreWrittenBeforeTheTailOrDroppedAndCounted)
{
  SerializationStarted serialization;
  hx::io::Path::Init();
  const char* tmp = std::getenv("TMPDIR");
  const std::string file = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/race.swf";
  // Without a work thread the connector takes each message on the writer's
  // thread.
  sl::testing::CapturePeer writer;
  SmartPtr<RecorderConnector> sink(new RecorderConnector(R::DATA_STREAM, writer, SmartPtr<hx::threading::ThreadInfo>()));
  ASSERT_TRUE(sl::testing::eventually([&] { return writer.getNumberConnections() > 0; }));
  SmartPtr<SWF_Movie> movie(new SWF_Movie());
  ASSERT_EQ(movie->start(hx::io::Path(file, true), hx::io::Path("", true), "root"), hx::NoError);
  sink->setMovie(movie);

  std::atomic<bool> stopped{false};
  std::atomic<int> sent{0};
  std::thread source([&] {
    // Keeps sending through the stop and a while after it.
    for (int after = 0; after < 50;) {
      if (stopped.load()) ++after;
      (*writer.getWriteEvent())(sl::AddressLabel(sink->getId()), pulse(sent.load()), sl::SourceSinkConnector::gEmptyEvent);
      sent.fetch_add(1);
    }
  });
  ASSERT_TRUE(sl::testing::eventually([&] { return sink->getWrittenCount() > 100; }));
  // A busy channel reports no backlog at any level.
  for (sl::PriorityLevel level = 0; level < 8; ++level) EXPECT_EQ(sink->getPendingBytes(level), 0u) << level;
  sink->setMovie(SmartPtr<SWF_Movie>());
  ASSERT_EQ(movie->stop(), hx::NoError);
  stopped = true;
  source.join();

  EXPECT_EQ(sink->getWrittenCount() + sink->getDroppedCount(), static_cast<std::uint32_t>(sent.load()));
  EXPECT_GE(sink->getDroppedCount(), 50u);
  const boost::json::object answer = readRecording(file);
  ASSERT_FALSE(answer.contains("error")) << answer.at("error");
  EXPECT_EQ(answer.at("header").at("fileLength").as_int64(), answer.at("fileSize").as_int64());
  std::size_t records = 0;
  for (const auto& packet : answer.at("regions").at("StreamData").at("packets").as_array()) records += packet.as_array().size();
  EXPECT_EQ(records, sink->getWrittenCount());
  sink.reset();
}

}  // namespace
