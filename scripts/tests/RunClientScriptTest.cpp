// `make run`'s start script as a new user meets it, without a display, on
// both of its roads: the first run makes the run folder, the local road
// comes up and the client goes online, the start screen's picture lands in
// the run folder and reads as the start screen with the connection made;
// the printed session number, typed as a person types it, leads to the
// waiting view with the supporter's default picture beside her name;
// Ctrl-C leaves no process of the road. On the direct road the
// SSH gateway listens on 443 and a second run reuses the folder and its
// keys; on the HTTP road 443 is closed and the client's own record of the
// connection (its log, switched on as a customer switches it on) names the
// HTTP tunnel as the way it went online.
//
// Needs root (the script's namespaces); skips otherwise.
#include "TestFolders.h"
#include "TextReading.h"
#include "support/RoadRun.h"

#include <QImage>
#include <QRect>
#include <QString>

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace norvale::run;
using namespace std::chrono_literals;

// A road of the script, and whether a second run over its kept folder
// follows.
struct ScriptRoad {
  Road way;
  bool runsAgain;
};

void PrintTo(const ScriptRoad& road, std::ostream* out) { *out << road.way.route; }

// The colour of the local service's default pictures.
constexpr QRgb cDefaultPictureGrey = 0x999999;

// The bounding box of the pixels of `colour` inside `area` of `picture`
// (empty when there are none).
QRect areaOfColour(const QImage& picture, const QRect& area, QRgb colour)
{
  QRect found;
  const QRect inside = area & picture.rect();
  for (int y = inside.top(); y <= inside.bottom(); ++y)
    for (int x = inside.left(); x <= inside.right(); ++x)
      if ((picture.pixel(x, y) & 0xffffff) == colour) found |= QRect(x, y, 1, 1);
  return found;
}

class RunClientScript : public RoadSuite<ScriptRoad> {};

TEST_P(RunClientScript, FirstRunShowsTheStartScreenOnlineTheNumberLeadsToWaitingAndCtrlCLeavesNothing)
{
  const Road& way = GetParam().way;
  // Each road has its own folder, in the test's own.
  const std::string folder = norvale::testing::testFolder() + "/run-" + way.route;
  ASSERT_TRUE(keepClientLog(folder));

  std::string hostKey;
  {
    RunScriptRun run(folder, way.route);
    ASSERT_TRUE(run.started());
    const std::string display = run.await("display");
    ASSERT_FALSE(display.empty()) << run.output();
    EXPECT_TRUE(run.saw("making")) << "a first run makes the run folder\n" << run.output();
    const std::string number = run.await("session-number");
    EXPECT_EQ(number.size(), 8u) << run.output();
    EXPECT_FALSE(run.await("company-id").empty()) << run.output();
    const std::string road = run.roadNamespace();
    ASSERT_FALSE(road.empty()) << "the road runs in a process namespace of its own";
    const pid_t inside = run.roadProcess();
    ASSERT_GT(inside, 0);
    char own[128] = {};
    ASSERT_GT(readlink("/proc/self/ns/pid", own, sizeof own - 1), 0);
    EXPECT_NE(road, std::string(own));

    run.await("online");
    ASSERT_TRUE(run.saw("online")) << "the client did not come online\n"
                                   << run.output() << roadLogEnds(folder);
    const std::string shot = run.await("screenshot");
    ASSERT_EQ(shot, folder + "/start-screen.png") << run.output();
    const QImage picture(QString::fromStdString(shot));
    ASSERT_FALSE(picture.isNull()) << "no picture at " << shot;
    const norvale::testing::Reading start = norvale::testing::readText(picture);
    ASSERT_TRUE(start.ok) << start.error.toStdString();
    EXPECT_TRUE(norvale::testing::holdsText(start.text, QStringLiteral("Fernwartungs-ID"))) << start.text.toStdString();
    // The status line follows the registration, which on a busy machine may
    // still run when the picture is taken ("Registrieren am Server ..."):
    // then the display itself is read until it shows the connection.
    const std::string grab = norvale::testing::testFolder() + "/screen.ppm";
    norvale::testing::Reading status = start;
    for (const auto end = Clock::now() + 20s;
         !(status.ok && norvale::testing::holdsText(status.text, QStringLiteral("Verbindungstest erfolgreich"))) &&
         Clock::now() < end;) {
      std::this_thread::sleep_for(500ms);
      status = norvale::testing::readText(displayPicture(display, grab));
    }
    EXPECT_TRUE(norvale::testing::holdsText(status.text, QStringLiteral("Verbindungstest erfolgreich")))
        << "the status does not show the connection: " << status.text.toStdString();

    // The road's gateways listen, the port it leaves closed does not, and
    // the client's log names the connection as the road makes it.
    expectTheRoadsWay(way, inside, folder);

    // The customer clicks into the number field beside its label
    // "Fernwartungs-ID", types the number and clicks "Starten".
    setenv("DISPLAY", display.c_str(), 1);
    const auto screen = [&] { return displayPicture(display, grab); };
    const std::optional<QRect> label = findWord(screen, QStringLiteral("Fernwartungs-ID"));
    ASSERT_TRUE(label) << "no label \"Fernwartungs-ID\" on the start screen";
    const bool typed = typeBeside(*label, number, screen);
    EXPECT_TRUE(typed) << "the number does not stand in the field";
    const std::optional<QRect> startButton = findWord(screen, QStringLiteral("Starten"));
    ASSERT_TRUE(startButton) << "no button \"Starten\"; the label at "
                             << label->x() << "," << label->y() << " " << label->width() << "x" << label->height();
    EXPECT_TRUE(clickAt(*startButton));
    // The case's view: its heading "Warten auf Supporter" gives way to
    // "Chat" within seconds, once the view sees the case's supporter (on a
    // busy machine before the first reading is through), so the view is
    // known by its supporter line, which both headings share and only the
    // case's view has.
    bool waiting = false;
    norvale::testing::Reading seen;
    const auto end = Clock::now() + 30s;
    while (!waiting && Clock::now() < end) {
      seen = norvale::testing::readText(displayPicture(display, grab));
      waiting = seen.ok && norvale::testing::holdsText(seen.text, QStringLiteral("Ihr Supporter:")) &&
                norvale::testing::holdsText(seen.text, QStringLiteral("Anna Schmidt"));
      if (!waiting) std::this_thread::sleep_for(500ms);
    }
    EXPECT_TRUE(waiting) << "no waiting view after the number: " << seen.text.toStdString();
    // Left of "Ihr Supporter:" the view shows the supporter's picture: the
    // road's avatar store has none of Anna's, and the Gravatar stand-in
    // leads to the default supporter picture of size 70, which the local
    // service draws solid grey, in the view's 60 x 60 label.
    const std::optional<QRect> heading = findWord(screen, QStringLiteral("Ihr"));
    ASSERT_TRUE(heading) << "no \"Ihr Supporter:\" on the waiting view";
    const QRect leftOfHeading(heading->left() - 220, heading->top() - 35, 220, 110);
    QRect avatar;
    for (const auto end = Clock::now() + 30s; Clock::now() < end;) {
      avatar = areaOfColour(screen(), leftOfHeading, cDefaultPictureGrey);
      if (avatar.width() >= 50 && avatar.height() >= 50) break;
      std::this_thread::sleep_for(500ms);
    }
    EXPECT_TRUE(avatar.width() >= 50 && avatar.width() <= 62 && avatar.height() >= 50 && avatar.height() <= 62)
        << "no supporter picture left of \"Ihr Supporter:\" (" << heading->x() << "," << heading->y()
        << "): the default picture's grey covers " << avatar.width() << "x" << avatar.height() << "\n"
        << readAll(folder + "/logs/sshd.log");
    unsetenv("DISPLAY");

    EXPECT_EQ(run.interrupt(), 0) << run.output();
    EXPECT_TRUE(run.saw("stopped")) << run.output();
    const auto left = leftOfRoad(road, folder, display);
    EXPECT_TRUE(left.empty()) << "left running: " << (left.empty() ? "" : left.front());
    hostKey = readAll(folder + "/sshd/host_key.pub");
    ASSERT_FALSE(hostKey.empty());
  }
  if (!GetParam().runsAgain) return;

  // The second run finds its folder and keys and goes online again.
  RunScriptRun again(folder, way.route);
  ASSERT_TRUE(again.started());
  const std::string display = again.await("display");
  ASSERT_FALSE(display.empty()) << again.output();
  EXPECT_FALSE(again.saw("making")) << again.output();
  const std::string road = again.roadNamespace();
  again.await("online");
  EXPECT_TRUE(again.saw("online")) << again.output() << readAll(folder + "/logs/client.log");
  EXPECT_EQ(readAll(folder + "/sshd/host_key.pub"), hostKey) << "the run folder's keys were made anew";
  EXPECT_EQ(again.interrupt(), 0) << again.output();
  const auto left = leftOfRoad(road, folder, display);
  EXPECT_TRUE(left.empty()) << "left running: " << (left.empty() ? "" : left.front());
}

// The windows need the window manager's frames (a person closes a window
// by its title bar): an openbox that does not come up is started again,
// three times in all, and then the script stops with status 1 before it
// starts anything else, leaving no process of the road.
TEST(RunClientScriptWithoutWindowManager, TriesThreeTimesThenStopsAndLeavesNothing)
{
  if (geteuid() != 0) GTEST_SKIP() << "the start script's namespaces need root";
  const std::string folder = norvale::testing::testFolder() + "/run-no-window-manager";
  const std::string fakes = norvale::testing::testFolder() + "/fakes";
  const std::string starts = norvale::testing::testFolder() + "/openbox-starts";
  std::filesystem::create_directories(fakes);
  {
    std::ofstream fake(fakes + "/openbox");
    fake << "#!/bin/sh\necho started >> '" << starts << "'\nsleep 0.3\nexit 1\n";
  }
  ASSERT_EQ(chmod((fakes + "/openbox").c_str(), 0755), 0);
  const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
  setenv("PATH", (fakes + ":" + path).c_str(), 1);
  RunScriptRun run(folder);
  setenv("PATH", path.c_str(), 1);
  ASSERT_TRUE(run.started());
  std::string road;
  for (const auto end = Clock::now() + 10s; road.empty() && Clock::now() < end;) {
    road = run.roadNamespace();
    if (road.empty()) std::this_thread::sleep_for(20ms);
  }

  EXPECT_EQ(run.ending(30s), 1) << run.output();
  EXPECT_FALSE(run.saw("display")) << run.output();
  EXPECT_FALSE(run.saw("client-pid")) << run.output();
  EXPECT_EQ(readAll(starts), "started\nstarted\nstarted\n");
  ASSERT_FALSE(road.empty()) << "the road runs in a process namespace of its own";
  const auto left = leftOfRoad(road, folder, "");
  EXPECT_TRUE(left.empty()) << "left running: " << (left.empty() ? "" : left.front());
}

// Ctrl-C ends the road also when whoever starts it runs with SIGINT and
// SIGQUIT ignored, as a command in the background of a non-interactive
// shell does (a benchmark or test run started with "&"): the script gets
// them at their defaults, as from a terminal, and so stops the client and
// every stand-in itself instead of leaving the client, its stand-ins half
// gone, trying to reach a service that Ctrl-C has ended.
TEST(RunClientScriptStartedWithInterruptsIgnored, CtrlCStillEndsTheRoadAndLeavesNothing)
{
  if (geteuid() != 0) GTEST_SKIP() << "the start script's namespaces need root";
  const std::string folder = norvale::testing::testFolder() + "/run-interrupts-ignored";
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  struct sigaction interruptBefore = {};
  struct sigaction quitBefore = {};
  ASSERT_EQ(sigaction(SIGINT, &ignore, &interruptBefore), 0);
  ASSERT_EQ(sigaction(SIGQUIT, &ignore, &quitBefore), 0);
  RunScriptRun run(folder);
  sigaction(SIGINT, &interruptBefore, nullptr);
  sigaction(SIGQUIT, &quitBefore, nullptr);
  ASSERT_TRUE(run.started());
  const std::string display = run.await("display");
  ASSERT_FALSE(display.empty()) << run.output();
  const std::string road = run.roadNamespace();
  ASSERT_FALSE(road.empty()) << "the road runs in a process namespace of its own";
  run.await("online");
  ASSERT_TRUE(run.saw("online")) << "the client did not come online\n" << run.output() << roadLogEnds(folder);

  EXPECT_EQ(run.interrupt(), 0) << run.output() << roadLogEnds(folder);
  EXPECT_TRUE(run.saw("stopped")) << run.output();
  const auto left = leftOfRoad(road, folder, display);
  EXPECT_TRUE(left.empty()) << "left running: " << (left.empty() ? "" : left.front());
}

INSTANTIATE_TEST_SUITE_P(Roads, RunClientScript,
                         ::testing::Values(ScriptRoad{cDirectRoad, true}, ScriptRoad{cHttpRoad, false}),
                         [](const ::testing::TestParamInfo<ScriptRoad>& info) {
                           return std::string(info.param.way.route);
                         });

}  // namespace
