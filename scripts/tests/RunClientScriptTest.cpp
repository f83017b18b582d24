// `make run`'s start script as a new user meets it, without a display, on
// both of its roads: the first run makes the run folder, the local road
// comes up and the client goes online, the start screen's picture lands in
// the run folder and reads as the start screen with the connection made;
// the printed session number, typed as a person types it, leads to the
// waiting view; Ctrl-C leaves no process of the road. On the direct road the
// SSH gateway listens on 443 and a second run reuses the folder and its
// keys; on the HTTP road 443 is closed and the client's own record of the
// connection (its log, switched on as a customer switches it on) names the
// HTTP tunnel as the way it went online.
//
// Needs root (the script's namespaces); skips otherwise.
#include "TestFolders.h"
#include "TextReading.h"
#include "support/RoadRun.h"

#include <QCoreApplication>
#include <QImage>
#include <QRect>
#include <QString>

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace norvale::run;
using namespace std::chrono_literals;

// The TCP ports listened on in the network namespace of `pid` (IPv4 and
// IPv6), as the kernel lists them for that namespace.
std::set<int> listeningPorts(pid_t pid)
{
  std::set<int> ports;
  for (const char* table : {"/net/tcp", "/net/tcp6"}) {
    std::istringstream lines(readAll("/proc/" + std::to_string(pid) + table));
    std::string line;
    std::getline(lines, line);  // the heading
    while (std::getline(lines, line)) {
      std::istringstream fields(line);
      std::string slot, local, remote, state;
      fields >> slot >> local >> remote >> state;
      const size_t colon = local.rfind(':');
      if (state == "0A" && colon != std::string::npos) ports.insert(std::stoi(local.substr(colon + 1), nullptr, 16));
    }
  }
  return ports;
}

// The client's log folder in a run folder, and the all-users store whose
// entry "enableLog" makes it write its log there.
std::string logFolder(const std::string& runFolder)
{
  return runFolder + "/root/Users/Shared/norvale Software AG/tirem/Logging";
}
std::string allUsersStore(const std::string& runFolder)
{
  return runFolder + "/root/Users/Shared/norvale software ag/tirem.ini";
}

// The log files the client and its tunnel wrote into the run folder, one
// after the other.
std::string clientLogs(const std::string& runFolder)
{
  std::string all;
  DIR* folder = opendir(logFolder(runFolder).c_str());
  if (!folder) return all;
  while (dirent* entry = readdir(folder)) {
    const std::string name = entry->d_name;
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".txt") == 0)
      all += readAll(logFolder(runFolder) + "/" + name) + "\n";
  }
  closedir(folder);
  return all;
}

// The way the connection was made, as the network's transition history in
// the log has it: the step that ended in the connection (its line carries
// the route of the attempt), the step before it and the route's mode.
struct MadeConnection {
  std::string step;
  std::string stepBefore;
  std::string mode;
};

std::string stepName(const std::string& line)
{
  const size_t at = line.find("step: ");
  if (at == std::string::npos) return "";
  const size_t end = line.find(',', at);
  return line.substr(at + 6, end == std::string::npos ? std::string::npos : end - at - 6);
}

std::optional<MadeConnection> madeConnection(const std::string& log)
{
  std::vector<std::string> lines;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].find("result: NoError, last used route: ") == std::string::npos) continue;
    MadeConnection made;
    made.step = stepName(lines[i]);
    for (size_t before = i; before-- > 0;)
      if (!(made.stepBefore = stepName(lines[before])).empty()) break;
    for (size_t after = i + 1; after < lines.size() && after < i + 8; ++after) {
      const size_t at = lines[after].find("Mode : ");
      if (at == std::string::npos) continue;
      std::istringstream word(lines[after].substr(at + 7));
      word >> made.mode;
      break;
    }
    return made;
  }
  return std::nullopt;
}

// One road of the script: its option, the ports its network then listens
// on and leaves closed, and how the client's record names its connection.
struct Road {
  const char* route;
  std::set<int> listening;  // the SSH gateway and the tunnel gateway
  int closed;
  const char* connectedStep;
  const char* stepBefore;
  const char* mode;
  bool runsAgain;  // the second run over the kept folder
};

void PrintTo(const Road& road, std::ostream* out) { *out << road.route; }

class RunClientScript : public ::testing::TestWithParam<Road> {
protected:
  static void SetUpTestSuite()
  {
    static int argc = 1;
    static char name[] = "run_client_script_tests";
    static char* argv[] = {name, nullptr};
    sApplication = new QCoreApplication(argc, argv);
  }
  static void TearDownTestSuite()
  {
    delete sApplication;
    sApplication = nullptr;
  }
  void SetUp() override
  {
    if (geteuid() != 0) GTEST_SKIP() << "the start script's namespaces need root";
  }

  static QCoreApplication* sApplication;
};
QCoreApplication* RunClientScript::sApplication = nullptr;

TEST_P(RunClientScript, FirstRunShowsTheStartScreenOnlineTheNumberLeadsToWaitingAndCtrlCLeavesNothing)
{
  const Road& way = GetParam();
  // Each road has its own folder, in the test's own.
  const std::string folder = norvale::testing::testFolder() + "/run-" + way.route;
  // The client keeps its log in the run folder, as after a customer has
  // switched on the log files.
  std::error_code failed;
  std::filesystem::create_directories(std::filesystem::path(allUsersStore(folder)).parent_path(), failed);
  ASSERT_FALSE(failed) << failed.message();
  {
    std::ofstream store(allUsersStore(folder));
    store << "[General]\nenableLog=\" 2 32\"\n";
    ASSERT_TRUE(store.good());
  }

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
                                   << run.output() << readAll(folder + "/logs/client.log");
    const std::string shot = run.await("screenshot");
    ASSERT_EQ(shot, folder + "/start-screen.png") << run.output();
    const QImage picture(QString::fromStdString(shot));
    ASSERT_FALSE(picture.isNull()) << "no picture at " << shot;
    const norvale::testing::Reading start = norvale::testing::readText(picture);
    ASSERT_TRUE(start.ok) << start.error.toStdString();
    EXPECT_TRUE(norvale::testing::holdsText(start.text, QStringLiteral("Fernwartungs-ID"))) << start.text.toStdString();
    EXPECT_TRUE(norvale::testing::holdsText(start.text, QStringLiteral("Verbindungstest erfolgreich")))
        << "the status does not show the connection: " << start.text.toStdString();

    // The road's gateways listen, the port its way leaves closed does not.
    const std::set<int> ports = listeningPorts(inside);
    for (const int port : way.listening) EXPECT_TRUE(ports.count(port)) << "nothing listens on " << port;
    EXPECT_FALSE(ports.count(way.closed)) << "the road listens on " << way.closed;
    // The client's record of how it went online; its log is written by a
    // thread of its own.
    std::string log;
    std::optional<MadeConnection> made;
    for (const auto end = Clock::now() + 10s; !made && Clock::now() < end;) {
      log = clientLogs(folder);
      made = madeConnection(log);
      if (!made) std::this_thread::sleep_for(100ms);
    }
    ASSERT_TRUE(made) << "no connection in the client's log at " << logFolder(folder) << "\n"
                      << log.substr(0, 4000);
    EXPECT_EQ(made->step, way.connectedStep);
    EXPECT_EQ(made->stepBefore, way.stepBefore);
    EXPECT_EQ(made->mode, way.mode);

    // The customer clicks into the number field beside its label
    // "Fernwartungs-ID", types the number and clicks "Starten".
    setenv("DISPLAY", display.c_str(), 1);
    const std::string grab = norvale::testing::testFolder() + "/screen.ppm";
    std::optional<QRect> label;
    for (const auto end = Clock::now() + 10s; !label && Clock::now() < end;)
      label = wordBox(displayPicture(display, grab), QStringLiteral("Fernwartungs-ID"));
    ASSERT_TRUE(label) << "no label \"Fernwartungs-ID\" on the start screen";
    const bool typed = typeBeside(*label, number, [&] { return displayPicture(display, grab); });
    EXPECT_TRUE(typed) << "the number does not stand in the field";
    std::optional<QRect> startButton;
    for (const auto end = Clock::now() + 10s; !startButton && Clock::now() < end;)
      startButton = wordBox(displayPicture(display, grab), QStringLiteral("Starten"));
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
    unsetenv("DISPLAY");

    EXPECT_EQ(run.interrupt(), 0) << run.output();
    EXPECT_TRUE(run.saw("stopped")) << run.output();
    const auto left = leftOfRoad(road, folder, display);
    EXPECT_TRUE(left.empty()) << "left running: " << (left.empty() ? "" : left.front());
    hostKey = readAll(folder + "/sshd/host_key.pub");
    ASSERT_FALSE(hostKey.empty());
  }
  if (!way.runsAgain) return;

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

INSTANTIATE_TEST_SUITE_P(
    Roads, RunClientScript,
    ::testing::Values(
        // ssh to the gateway on 443 goes through at once.
        Road{"ssh", {443, 80}, 2222, "ConnectOverSSH_Tunnel", "ConnectMain", "DIRECT_SSL", true},
        // ssh on 443 is refused; ssh through the HTTP tunnel over port 80.
        Road{"http", {2222, 80}, 443, "OnTunnelStarted", "EstablishHTTP_Tunnel", "HTTP_POST", false}),
    [](const ::testing::TestParamInfo<Road>& info) { return std::string(info.param.route); });

}  // namespace
