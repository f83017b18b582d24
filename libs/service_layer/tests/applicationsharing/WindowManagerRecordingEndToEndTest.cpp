// The window manager of the program's store recorded by the real recorder
// and movie writer: the recorder takes the manager's recordable part,
// subscribes when the recording starts, receives the relay's replay of the
// tree and then every event; a pause ends the subscription and the resume
// replays the whole state again. The finished movie is read back by the
// independent reader.
#include "PaintTreeTesting.h"

#include "recording/RecorderTesting.h"

#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <string>
#include <vector>

namespace {

using namespace recordingtest;
using service::testing::PaintManager;
using service::testing::PaintNode;
using service::testing::paintNode;
using R = service::recording::RecorderRMI;

// The calls the stream data holds for the tree, in order: "Copy" for a
// replayed state, otherwise the event's name.
std::vector<std::string> callsOf(const std::vector<ReadRecord>& stream)
{
  std::vector<std::string> out;
  const std::regex call("foo=\"([A-Za-z]+)\"");
  for (const ReadRecord& r : stream) {
    std::smatch found;
    if (std::regex_search(r.xml, found, call)) out.push_back(found[1]);
  }
  return out;
}

// Where the entries of `wanted` occur in `calls` in this order (others may
// lie between them), from `from` on: the position after the last one; npos
// when they do not.
std::size_t inOrder(const std::vector<std::string>& calls, const std::vector<std::string>& wanted,
                    std::size_t from = 0)
{
  std::size_t at = from;
  for (const std::string& call : wanted) {
    while (at < calls.size() && calls[at] != call) ++at;
    if (at == calls.size()) return std::string::npos;
    ++at;
  }
  return at;
}

TEST(WindowManagerRecordingEndToEnd, TheRecorderGetsTheReplayThenEveryEventAndTheStateAgainAfterAPause)
{
  // Outlives the bench, whose recorder holds it as its stream source.
  SmartPtr<PaintManager> manager;
  {
    RecorderBench b;
    manager = SmartPtr<PaintManager>(new PaintManager(std::string("urpWndMngr")));
    manager->setWorkBehaviour(sl::IS_SERVER);
    b.server->assignObject(manager.get());
    SmartPtr<PaintNode> desktop = paintNode(1, hx::Rect(0, 0, 64, 48), 0);
    SmartPtr<PaintNode> window = paintNode(2, hx::Rect(0, 0, 8, 8), 0xFF0000);
    {
      SmartPtr<PaintNode> child = window;
      desktop->OnAddChildEvent(child);
      SmartPtr<PaintNode> passed = desktop;
      manager->OnAddDesktopEvent("Screen", passed, false, 0);
      manager->OnSelectDesktopEvent("Screen");
    }
    b.recorder->setStreamDataSource(R::cDefaultDesktopStream, manager->createWeakReference(), manager, 0);
    b.settle();
    b.start("screen", false);
    auto step = [&](const std::function<void()>& act) {
      b.clock.advanceMs(100);
      act();
      b.drain();
      b.settle();
    };
    step([&] {
      hx::Point to(4, 4);
      window->OnMoveEvent(to);
    });
    step([&] {
      unsigned int colour = 0x00FF00;
      window->OnSetFillColorEvent(colour);
    });
    step([&] {
      SmartPtr<PaintNode> second = paintNode(3, hx::Rect(0, 0, 16, 16), 0x0000FF);
      SmartPtr<PaintNode> passed = second;
      manager->OnAddDesktopEvent("Second", passed, false, 0);
    });
    step([&] { b.recorder->pause(true); });
    step([&] {
      unsigned int colour = 0x123456;
      window->OnSetFillColorEvent(colour);
    });
    step([&] { b.recorder->pause(false); });
    step([&] {
      hx::Point to(9, 9);
      window->OnMoveEvent(to);
    });
    step([&] { b.recorder->stopRecording(); });

    const boost::json::object answer = readRecording(b.movie("screen.swf"));
    ASSERT_FALSE(answer.contains("error")) << answer.at("error");
    const std::vector<std::string> calls = callsOf(recordsIn(answer, "StreamData"));
    std::string all;
    for (const std::string& c : calls) all += c + " ";
    SCOPED_TRACE(all);
    // The replay: the manager's state, its monitors and view, the selected
    // desktop added (its node carrying its child) and selected.
    const std::vector<std::string> replay = {"Copy", "onChangeResolutionEvent", "onChangeViewRegion",
                                             "OnAddDesktopEvent", "OnSelectDesktopEvent"};
    const std::size_t replayed = inOrder(calls, replay);
    ASSERT_NE(replayed, std::string::npos);
    EXPECT_EQ(calls.front(), "Copy");
    // Then the events in the order they happened.
    const std::size_t events = inOrder(calls, {"OnMoveEvent", "OnSetFillColorEvent", "OnAddDesktopEvent"}, replayed);
    ASSERT_NE(events, std::string::npos);
    // After the resume the whole state again, now with both desktops, then
    // the move; the change made while paused is not there.
    const std::size_t again = inOrder(calls, {"Copy", "onChangeResolutionEvent", "onChangeViewRegion",
                                              "OnAddDesktopEvent", "OnSelectDesktopEvent", "OnAddDesktopEvent"},
                                      events);
    ASSERT_NE(again, std::string::npos);
    EXPECT_NE(inOrder(calls, {"OnMoveEvent"}, again), std::string::npos);
    EXPECT_EQ(inOrder(calls, {"OnSetFillColorEvent"}, events), std::string::npos) << "nothing was recorded while paused";

    b.server->removeObject(manager.get());
  }
  manager.reset();
}

}  // namespace
