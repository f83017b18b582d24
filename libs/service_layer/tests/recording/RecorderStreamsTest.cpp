// Registering streams with the recorder: the slot each registration
// writes, what counts as no change, unregistering, failed registrations
// and their retry, the control slot, and registrations across recordings.
#include "RecorderTesting.h"

#include "depreciated/messaging/SharedPropertyRMI.h"
#include "presentation/SerializationContext.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace recordingtest;
using R = service::recording::RecorderRMI;
using Event = LoggedRecorder::StreamEvent;

std::vector<std::string> eventNames(const std::vector<Event>& events)
{
  std::vector<std::string> out;
  for (const Event& e : events) out.push_back(e.name);
  return out;
}

TEST(RecorderValues, TheValueTypesTravelUnderTheirNamesWithTheirProperties)
{
  R::KeyFrameData key;
  key.mTimeMs = 1234;
  key.mStreamPos = 567890;
  R::PauseData pause;
  pause.mTimeMs = 42;
  pause.mOnOff = true;
  R::StreamData stream;
  stream.mSlot = "DefaultMouse";
  stream.mUrpPath = "host/srv/mouse";
  struct Case {
    std::string xml;
    std::vector<std::string> parts;
  };
  auto xmlOf = [](const auto& value) {
    std::string xml;
    sl::asUrpXml(value)->mXml.peek(xml);
    return xml;
  };
  const Case cases[] = {
      {xmlOf(key), {"type=\"" + R::cKeyFrameDataTypeName + "\"", "val=\"1234\"", "val=\"567890\""}},
      {xmlOf(pause), {"type=\"" + R::cPauseDataTypeName + "\"", "val=\"42\"", "type=\"xs:boolean\" val=\"true\""}},
      {xmlOf(stream),
       {"type=\"" + R::cStreamDataTypeName + "\"", "val=\"DefaultMouse\"", "val=\"host/srv/mouse\""}},
  };
  // The values in the order of their properties.
  for (const Case& c : cases) {
    std::size_t at = 0;
    for (const std::string& part : c.parts) {
      const std::size_t found = c.xml.find(part, at);
      EXPECT_NE(found, std::string::npos) << part << " in " << c.xml;
      if (found != std::string::npos) at = found + part.size();
    }
  }
  // The recorder travels without its role appendix.
  EXPECT_STREQ(R::getStaticTypeInfo()->GetXmlName_c_str(), "Recorder");
}

TEST(RecorderStreams, ARegistrationWritesItsSlotAndTheSameReferenceAgainChangesNothing)
{
  RecorderBench b;
  SmartPtr<Beacon> desk = b.beacon("desk", 3);
  b.recorder->setStreamDataSource(R::cDefaultDesktopStream, desk->createWeakReference(), desk, 0);
  b.settle();
  const auto root = b.recorder->getRootObject();
  const std::string slot = root->getSlotAsString(R::cDefaultDesktopStream);
  EXPECT_EQ(root->getSlotContentType(R::cDefaultDesktopStream), service::messaging::DataFormat::STRING);
  EXPECT_NE(slot.find(R::cStreamDataTypeName), std::string::npos) << slot;
  EXPECT_NE(slot.find(b.server->getNetworkAddress() + "desk"), std::string::npos) << slot;
  auto events = b.recorder->streamEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].type, R::DATA_STREAM);
  EXPECT_TRUE(events[0].hasReference);
  EXPECT_EQ(events[0].error, hx::NoError);
  // Stopped: registered, not started.
  EXPECT_EQ(b.recorder->getStreams(R::DATA_STREAM), (std::map<std::string, bool>{{R::cDefaultDesktopStream, false}}));
  EXPECT_EQ(b.recorder->getDataStreamRefs().size(), 1u);

  // The same name with an equal reference (another copy of it): no change,
  // no report.
  b.recorder->clearLogs();
  b.recorder->setStreamDataSource(R::cDefaultDesktopStream, desk->createWeakReference(), desk, 0);
  b.settle();
  EXPECT_TRUE(b.recorder->streamEvents().empty());
  EXPECT_EQ(root->getSlotAsString(R::cDefaultDesktopStream), slot);
  EXPECT_EQ(b.recorder->getStreams(R::DATA_STREAM).size(), 1u);

  // A null reference unregisters the name and removes its slot.
  b.recorder->setStreamDataSource(R::cDefaultDesktopStream, R::WeakReference(), desk, 0);
  b.settle();
  EXPECT_TRUE(b.recorder->getStreams(R::DATA_STREAM).empty());
  EXPECT_TRUE(b.recorder->getDataStreamRefs().empty());
  EXPECT_FALSE(root->hasSlot(R::cDefaultDesktopStream));
}

TEST(RecorderStreams, AFailedRegistrationIsReportedKeepsNoReferenceAndTheSameReferenceThenRegisters)
{
  RecorderBench b;
  b.start("failures", false);
  ASSERT_EQ(b.recorder->getRecState(), R::RECORDING);
  SmartPtr<Beacon> desk = b.beacon("desk");
  SmartPtr<Mute> mute(new Mute(std::string("mute")));
  b.server->assignObject(mute.get());
  const R::WeakReference reference = desk->createWeakReference();
  struct Case {
    const char* what;
    SmartPtr<sl::IExternizable> object;
    hx::ErrorID error;
  };
  const Case cases[] = {
      {"no object", SmartPtr<sl::IExternizable>(), hx::hx_NullPointer},
      {"an object that is not recordable", SmartPtr<sl::IExternizable>(mute.get()), hx::sl_UnknownMethod},
  };
  const auto root = b.recorder->getRootObject();
  for (const Case& c : cases) {
    b.recorder->clearLogs();
    b.recorder->setStreamDataSource(R::cDefaultDesktopStream, reference, c.object, 0);
    b.settle();
    const auto events = b.recorder->streamEvents();
    ASSERT_EQ(events.size(), 1u) << c.what;
    EXPECT_EQ(events[0].error, c.error) << c.what;
    EXPECT_EQ(b.recorder->getLastDataSourceError(), c.error) << c.what;
    EXPECT_TRUE(b.recorder->getDataStreamRefs().empty()) << c.what;
    EXPECT_TRUE(b.recorder->getStreams(R::DATA_STREAM).empty()) << c.what;
    EXPECT_FALSE(root->hasSlot(R::cDefaultDesktopStream)) << c.what;
  }

  // The same reference with the real object: registered, reported, recorded.
  b.recorder->clearLogs();
  b.recorder->setStreamDataSource(R::cDefaultDesktopStream, reference, desk, 0);
  b.settle();
  const auto events = b.recorder->streamEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].error, hx::NoError);
  EXPECT_EQ(b.recorder->getLastDataSourceError(), hx::NoError);
  EXPECT_EQ(b.recorder->getDataStreamRefs().count(R::cDefaultDesktopStream), 1u);
  EXPECT_EQ(b.recorder->getStreams(R::DATA_STREAM), (std::map<std::string, bool>{{R::cDefaultDesktopStream, true}}));
  EXPECT_TRUE(desk->isRecording(b.recorder->getDataStreamsChannel()));
  EXPECT_TRUE(root->hasSlot(R::cDefaultDesktopStream));
}

TEST(RecorderStreams, TheControlSlotsAreAMetaStreamFromPreparationToStop)
{
  RecorderBench b;
  const auto root = b.recorder->getRootObject();
  auto* source = static_cast<service::recording::RecordingStreamSourceLCI*>(root.get());
  const int meta = b.recorder->getMetaStreamsChannel();
  ASSERT_GE(meta, 0);
  EXPECT_NE(meta, b.recorder->getDataStreamsChannel());
  b.start("control", true);
  EXPECT_EQ(b.recorder->getStreams(R::META_STREAM),
            (std::map<std::string, bool>{{service::recording::FlashRecorderServer::cControlSlot, true}}));
  EXPECT_TRUE(source->isRecording(meta));
  EXPECT_EQ(eventNames(b.recorder->streamEvents()),
            std::vector<std::string>{service::recording::FlashRecorderServer::cControlSlot});
  const std::string slot = root->getSlotAsString(service::recording::FlashRecorderServer::cControlSlot);
  EXPECT_NE(slot.find(b.server->getNetworkAddress() + root->getInstanceName()), std::string::npos) << slot;

  b.recorder->stopRecording();
  b.settle();
  EXPECT_FALSE(source->isRecording(meta));
  // Registered once: the stop's second registration changed nothing.
  EXPECT_EQ(b.recorder->streamEvents().size(), 1u);
  EXPECT_EQ(b.recorder->getStreams(R::META_STREAM).size(), 1u);
}

TEST(RecorderStreams, RegistrationsSurviveAStopAndAreRecordedByTheNextRecording)
{
  RecorderBench b;
  SmartPtr<Beacon> desk = b.beacon("desk", 7);
  SmartPtr<Beacon> mouse = b.beacon("mouse", 8);
  b.recorder->setStreamDataSource(R::cDefaultDesktopStream, desk->createWeakReference(), desk, 0);
  b.recorder->setStreamDataSource(R::cDefaultMouseStream, mouse->createWeakReference(), mouse, 0);
  b.settle();
  const int channel = b.recorder->getDataStreamsChannel();
  for (const char* name : {"first", "second"}) {
    b.start(name, false);
    EXPECT_TRUE(desk->isRecording(channel)) << name;
    EXPECT_TRUE(mouse->isRecording(channel)) << name;
    desk->pulse(1);
    b.drain();
    b.recorder->stopRecording();
    b.settle();
    EXPECT_FALSE(desk->isRecording(channel)) << name;
    EXPECT_FALSE(mouse->isRecording(channel)) << name;
    const boost::json::object answer = readRecording(b.movie(name) + ".swf");
    ASSERT_FALSE(answer.contains("error")) << answer.at("error");
    std::vector<std::string> copies;
    for (const ReadRecord& r : recordsIn(answer, "StreamData"))
      if (r.xml.find("foo=\"Copy\"") != std::string::npos) copies.push_back(r.xml);
    EXPECT_EQ(copies.size(), 2u) << name;
  }
  EXPECT_EQ(b.recorder->getStreams(R::DATA_STREAM).size(), 2u);
}

}  // namespace
