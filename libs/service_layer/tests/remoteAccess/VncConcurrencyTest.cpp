// Input and clipboard traffic on the owner thread while the server streams
// updates and resizes, which the message thread paints and follows: every
// key still reaches the server in order, the connection stays up, and the
// image ends at the last size. Run under ThreadSanitizer by `make tsan`.
#include "remoteAccess/support/VncFixture.h"

#include "remote_control/KeyboardAction.h"

#include <QClipboard>
#include <QGuiApplication>

namespace {

using service::testing::TestRfbServer;
using service::testing::VncFixture;

class VncConcurrency : public VncFixture {};

TEST_F(VncConcurrency, InputAndClipboardWhileUpdatesAndResizesStream)
{
  ASSERT_TRUE(connectAndWait());
  constexpr int kRounds = 60;
  for (int i = 0; i < kRounds; ++i) {
    if (i % 10 == 0) server->resize(64 + i, 48 + i, [i](int x, int y) { return std::uint32_t((x * y + i) & 0xFFFFFF); });
    server->paint([i](int x, int y) { return std::uint32_t((x + y + i) * 0x010101 & 0xFFFFFF); });
    server->sendCutText("remote " + std::to_string(i));
    endpoint->controlKeyboard(service::remote_control::KeyboardAction(0x30 + i % 10, 0, true, false));
    endpoint->controlMouse(service::remote_control::MouseAction(service::remote_control::rfbNone, hx::Point(i, i), 0));
    QGuiApplication::clipboard()->setText(QString("local %1").arg(i));
    endpoint->offerLocalClipboardRemote();
    endpoint->snapshotRemoteClipboard();
    endpoint->hasRemoteClipboardChanged();
    (void)endpoint->image();
    (void)endpoint->monitors();
    performSleepEx(1);
  }
  ASSERT_TRUE(server->waitForEvents([](const auto& events) {
    int keys = 0;
    for (const auto& e : events) keys += e.kind == TestRfbServer::Event::Key ? 1 : 0;
    return keys == kRounds;
  }));
  std::vector<std::uint32_t> keys;
  for (const auto& e : server->events())
    if (e.kind == TestRfbServer::Event::Key) keys.push_back(e.value);
  for (int i = 0; i < kRounds; ++i) EXPECT_EQ(keys[i], 0x30u + i % 10) << i;
  EXPECT_TRUE(waitUntil([&] { return endpoint->image()->size() == QSize(64 + 50, 48 + 50); }));
  EXPECT_TRUE(log.linesWith("failed due to").empty());
  EXPECT_EQ(server->connectedClients(), 1);
}

}  // namespace
