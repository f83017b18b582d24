// Input and clipboard of the VNC viewer endpoint as the test RFB server
// records them: button masks from the Down and Up bits, wheel steps,
// coordinates, key events, the flush, Latin-1 cut text both ways, the
// snapshots, the cursor position the server sends, and silence outside a
// connection.
#include "remoteAccess/support/VncFixture.h"

#include "remote_control/KeyboardAction.h"

#include <QClipboard>
#include <QGuiApplication>

namespace {

using service::remote_control::MODIFIERS;
using service::remote_control::MouseAction;
using service::testing::TestRfbServer;
using service::testing::VncFixture;
using Event = TestRfbServer::Event;

MouseAction action(unsigned modifiers, int x, int y, int wheel = 0)
{
  return MouseAction(static_cast<MODIFIERS>(modifiers), hx::Point(x, y), wheel);
}

Event pointer(unsigned mask, int x, int y)
{
  Event e{Event::Pointer};
  e.value = mask;
  e.x = x;
  e.y = y;
  return e;
}

Event key(std::uint32_t keysym, bool down)
{
  Event e{Event::Key};
  e.value = keysym;
  e.down = down;
  return e;
}

Event cut(const std::string& text)
{
  Event e{Event::CutText};
  e.text = text;
  return e;
}

class VncInput : public VncFixture {
protected:
  // Waits until the server has recorded `n` events and returns them.
  std::vector<Event> received(std::size_t n)
  {
    server->waitForEvents([n](const auto& events) { return events.size() >= n; });
    pumpFor(50);
    return server->events();
  }
};

struct MouseCase {
  const char* name;
  std::vector<MouseAction> actions;
  std::vector<Event> sent;
};

class VncMouse : public VncInput, public ::testing::WithParamInterface<MouseCase> {};

TEST_P(VncMouse, ActionsBecomeThesePointerEvents)
{
  ASSERT_TRUE(connectAndWait());
  for (const MouseAction& a : GetParam().actions) endpoint->controlMouse(a);
  EXPECT_EQ(received(GetParam().sent.size()), GetParam().sent);
}

INSTANTIATE_TEST_SUITE_P(
    All, VncMouse,
    ::testing::Values(
        MouseCase{"LeftDownThenUp", {action(0x10, 5, 6), action(0x1, 5, 6)}, {pointer(1, 5, 6), pointer(0, 5, 6)}},
        MouseCase{"DownAndUpInOne", {action(0x11, 5, 6)}, {pointer(0, 5, 6)}},
        MouseCase{"MiddleAndRight", {action(0x20, 1, 1), action(0x40, 2, 2), action(0x2, 3, 3)},
                  {pointer(2, 1, 1), pointer(6, 2, 2), pointer(4, 3, 3)}},
        MouseCase{"MovesKeepHeldButtons", {action(0x10, 1, 1), action(0, 9, 9)}, {pointer(1, 1, 1), pointer(1, 9, 9)}},
        MouseCase{"WheelUp", {action(0, 7, 8, 120)}, {pointer(8, 7, 8), pointer(0, 7, 8)}},
        MouseCase{"WheelDownIsOneStep", {action(0, 7, 8, -240)}, {pointer(16, 7, 8), pointer(0, 7, 8)}},
        MouseCase{"WheelWithHeldButton", {action(0x10, 1, 1), action(0, 2, 2, 120)},
                  {pointer(1, 1, 1), pointer(8, 2, 2), pointer(1, 2, 2)}},
        MouseCase{"NegativeCoordinatesAreZero", {action(0, -5, 7), action(0, 3, -1)},
                  {pointer(0, 0, 7), pointer(0, 3, 0)}},
        MouseCase{"KeyStateBitsAreNotButtons", {action(0x100 | 0x200, 4, 4)}, {pointer(0, 4, 4)}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(VncInput, FlushSendsNoButtonsAtTheLastPositionAndKeepsTheMask)
{
  ASSERT_TRUE(connectAndWait());
  endpoint->flushState();
  EXPECT_EQ(received(1), (std::vector<Event>{pointer(0, 0, 0)}));
  server->clearEvents();
  endpoint->controlMouse(action(0x10, 12, 13));
  endpoint->flushState();
  endpoint->controlMouse(action(0, 14, 15));
  EXPECT_EQ(received(3), (std::vector<Event>{pointer(1, 12, 13), pointer(0, 12, 13), pointer(1, 14, 15)}));
}

TEST_F(VncInput, KeysGoOutAsTheyCome)
{
  ASSERT_TRUE(connectAndWait());
  using service::remote_control::KeyboardAction;
  endpoint->controlKeyboard(KeyboardAction(0x61, 0x61, true, false));
  endpoint->controlKeyboard(KeyboardAction(0x61, 0x61, true, false));
  endpoint->controlKeyboard(KeyboardAction(0xFFE1, 0xE001, false, true));
  EXPECT_EQ(received(3), (std::vector<Event>{key(0x61, true), key(0x61, true), key(0xFFE1, false)}));
}

TEST_F(VncInput, LocalClipboardGoesOutAsLatin1)
{
  ASSERT_TRUE(connectAndWait());
  QGuiApplication::clipboard()->setText(QString::fromUtf8("Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xACuro"));
  endpoint->offerLocalClipboardRemote();
  QGuiApplication::clipboard()->setText(QString());
  endpoint->offerLocalClipboardRemote();
  EXPECT_EQ(received(2), (std::vector<Event>{cut("Gr\xFC\xDF" "e ?uro"), cut("")}));
}

TEST_F(VncInput, LocalSnapshotComparesTheBytes)
{
  QClipboard* clipboard = QGuiApplication::clipboard();
  clipboard->setText("first");
  endpoint->snapshotLocalClipboard();
  EXPECT_FALSE(endpoint->hasLocalClipboardChanged());
  clipboard->setText("second");
  EXPECT_TRUE(endpoint->hasLocalClipboardChanged());
  clipboard->setText("first");
  EXPECT_FALSE(endpoint->hasLocalClipboardChanged());
}

TEST_F(VncInput, RemoteTextKeepsItsZeroByteForTheCompareAndIsCutForTheClipboard)
{
  ASSERT_TRUE(connectAndWait());
  endpoint->snapshotRemoteClipboard();
  EXPECT_FALSE(endpoint->hasRemoteClipboardChanged());
  server->sendCutText(std::string("ab\0cd", 5));
  ASSERT_TRUE(waitUntil([&] { return endpoint->hasRemoteClipboardChanged(); }));
  endpoint->snapshotRemoteClipboard();
  EXPECT_FALSE(endpoint->hasRemoteClipboardChanged());
  server->sendCutText(std::string("ab\0XY", 5));
  ASSERT_TRUE(waitUntil([&] { return endpoint->hasRemoteClipboardChanged(); }));
  // Nothing reaches the local clipboard until it is offered.
  QGuiApplication::clipboard()->setText("local");
  pumpFor(50);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "local");
  endpoint->offerRemoteClipboardLocal();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "ab");
  endpoint->snapshotRemoteClipboard();
  server->sendCutText("\xE4\xF6\xFC");
  ASSERT_TRUE(waitUntil([&] { return endpoint->hasRemoteClipboardChanged(); }));
  endpoint->offerRemoteClipboardLocal();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf8("\xC3\xA4\xC3\xB6\xC3\xBC"));
}

TEST_F(VncInput, TheServersCursorPositionIsAMouseEvent)
{
  ASSERT_TRUE(connectAndWait());
  // The first picture may still be on its way; only the mouse lines count.
  const auto mouseLines = [&] {
    std::vector<std::string> mouse;
    for (const std::string& line : heard->lines)
      if (line.rfind("mouse ", 0) == 0) mouse.push_back(line);
    return mouse;
  };
  heard->lines.clear();
  server->sendCursorPos(21, 22);
  ASSERT_TRUE(waitUntil([&] { return !mouseLines().empty(); }));
  EXPECT_EQ(mouseLines(), (std::vector<std::string>{"mouse 21,22 shape 0"}));
}

TEST_F(VncInput, InputOutsideAConnectionDoesNothing)
{
  QGuiApplication::clipboard()->setText("text");
  auto sendAll = [&] {
    endpoint->controlMouse(action(0x10, 1, 1));
    endpoint->flushState();
    endpoint->controlKeyboard(service::remote_control::KeyboardAction(0x61, 0x61, true, false));
    endpoint->offerLocalClipboardRemote();
  };
  sendAll();
  ASSERT_TRUE(connectAndWait());
  endpoint->disconnect();
  ASSERT_TRUE(server->waitForClients(0));
  sendAll();
  pumpFor(100);
  EXPECT_TRUE(server->events().empty());
}

}  // namespace
