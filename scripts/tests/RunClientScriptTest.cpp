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
#include "support/ScriptStart.h"

#include <QCoreApplication>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

std::string readAll(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs a program and gives its exit status (-1 when it did not end normally).
int runCommand(const std::vector<std::string>& argv)
{
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return -1;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The processes that run (zombies left out): id, command line with blanks
// for the separators, and the link of the process namespace.
struct RunScriptProcess {
  pid_t pid;
  std::string commandLine;
  std::string pidNamespace;
};

std::vector<RunScriptProcess> runningProcesses()
{
  std::vector<RunScriptProcess> found;
  DIR* proc = opendir("/proc");
  if (!proc) return found;
  while (dirent* entry = readdir(proc)) {
    char* end = nullptr;
    const long pid = std::strtol(entry->d_name, &end, 10);
    if (pid <= 0 || *end) continue;
    const std::string base = std::string("/proc/") + entry->d_name;
    const std::string stat = readAll(base + "/stat");
    const size_t close = stat.rfind(')');
    if (close == std::string::npos || close + 2 >= stat.size()) continue;
    const char state = stat[close + 2];
    if (state == 'Z' || state == 'X') continue;
    std::string line = readAll(base + "/cmdline");
    for (char& c : line)
      if (c == '\0') c = ' ';
    char link[128] = {};
    const ssize_t n = readlink((base + "/ns/pid").c_str(), link, sizeof link - 1);
    found.push_back({static_cast<pid_t>(pid), line, n > 0 ? std::string(link, static_cast<size_t>(n)) : ""});
  }
  closedir(proc);
  return found;
}

pid_t parentOf(pid_t pid)
{
  const std::string stat = readAll("/proc/" + std::to_string(pid) + "/stat");
  const size_t close = stat.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(stat.substr(close + 2));
  char state = 0;
  long parent = 0;
  fields >> state >> parent;
  return static_cast<pid_t>(parent);
}

// One run of the script in a process group of its own, as a terminal runs
// a command in the foreground: its "norvale-run:" lines by kind, and Ctrl-C
// as the terminal sends it, to the whole group.
class RunScriptRun {
public:
  RunScriptRun(const std::string& runFolder, const std::string& route)
  {
    const norvale::run::ScriptStart started =
        norvale::run::startScript({"--run-folder", runFolder, "--headless", "--route", route});
    mPid = started.pid;
    mOut = started.output;
  }
  ~RunScriptRun()
  {
    // A failed case still stops the road as Ctrl-C does; only a script that
    // does not end is killed.
    if (mPid > 0 && !mEnded && interrupt() < 0) {
      kill(-mPid, SIGKILL);
      waitpid(mPid, nullptr, 0);
    }
    if (mOut >= 0) close(mOut);
  }

  bool started() const { return mPid > 0; }

  // Waits for the line "norvale-run: <what> ..." and gives its value (the
  // rest of the line); empty when it did not come within `limit` or the
  // script ended first.
  std::string await(const std::string& what, std::chrono::seconds limit = 60s)
  {
    const auto end = Clock::now() + limit;
    for (;;) {
      if (mValues.count(what)) return mValues[what];
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
      if (left <= 0 || mOut < 0) return "";
      pollfd readable{mOut, POLLIN, 0};
      if (poll(&readable, 1, static_cast<int>(left)) <= 0) continue;
      char piece[4096];
      const ssize_t got = read(mOut, piece, sizeof piece);
      if (got <= 0) {
        close(mOut);
        mOut = -1;
        continue;
      }
      mText.append(piece, static_cast<size_t>(got));
      for (size_t newline; (newline = mText.find('\n')) != std::string::npos;) {
        const std::string line = mText.substr(0, newline);
        mText.erase(0, newline + 1);
        mLines.push_back(line);
        const std::string prefix = "norvale-run: ";
        if (line.compare(0, prefix.size(), prefix) != 0) continue;
        const std::string rest = line.substr(prefix.size());
        const size_t blank = rest.find(' ');
        mValues[rest.substr(0, blank)] = blank == std::string::npos ? "" : rest.substr(blank + 1);
      }
    }
  }
  bool saw(const std::string& what) const { return mValues.count(what) != 0; }
  std::string output() const
  {
    std::string all;
    for (const auto& line : mLines) all += line + "\n";
    return all;
  }

  // The script's first process inside the road (the child of unshare,
  // which is the script's child); 0 when there is none.
  pid_t roadProcess() const
  {
    for (const auto& process : runningProcesses())
      if (parentOf(parentOf(process.pid)) == mPid) return process.pid;
    return 0;
  }
  // The process namespace of the road.
  std::string roadNamespace() const
  {
    const pid_t first = roadProcess();
    for (const auto& process : runningProcesses())
      if (first > 0 && process.pid == first) return process.pidNamespace;
    return "";
  }

  // Ctrl-C; the script's exit status, or -1 when it did not end in time.
  int interrupt(std::chrono::seconds limit = 20s)
  {
    kill(-mPid, SIGINT);
    const auto end = Clock::now() + limit;
    int status = 0;
    while (Clock::now() < end) {
      if (waitpid(mPid, &status, WNOHANG) == mPid) {
        mEnded = true;
        await("stopped", 1s);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(50ms);
    }
    return -1;
  }

private:
  pid_t mPid = -1;
  int mOut = -1;
  bool mEnded = false;
  std::string mText;
  std::vector<std::string> mLines;
  std::map<std::string, std::string> mValues;
};

// The display's picture (empty when it could not be taken).
QImage displayPicture(const std::string& display, const std::string& file)
{
  const std::string command = "xwd -root -silent -display " + display + " | xwdtopnm 2>/dev/null > " + file;
  if (runCommand({"/bin/sh", "-c", command}) != 0) return QImage();
  return QImage(QString::fromStdString(file));
}

// Where `word` stands in the picture, the topmost such word, as a person
// finds a button by its text: Tesseract's word boxes of the part that is not
// the black root window.
std::optional<QRect> wordBox(const QImage& picture, const QString& word)
{
  QRect area;
  for (int y = 0; y < picture.height(); y += 2)
    for (int x = 0; x < picture.width(); x += 2)
      if ((picture.pixel(x, y) & 0xffffff) != 0) area |= QRect(x, y, 2, 2);
  if (area.isEmpty()) return std::nullopt;
  const QImage part = picture.copy(area);
  // Enlarged three times and made grey; the text reader's inversion of
  // dark bars would lose the grey caption of a light button.
  constexpr int scale = 3;
  const QImage prepared = part.convertToFormat(QImage::Format_Grayscale8)
                              .scaled(part.size() * scale, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  QTemporaryDir folder;
  const QString input = folder.filePath(QStringLiteral("words.png"));
  if (!folder.isValid() || !prepared.save(input, "PNG")) return std::nullopt;
  QProcess reader;
  // One thread, as the text reader runs it: on a busy machine the reader's
  // waiting threads spin against each other and a reading takes minutes.
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
  reader.setProcessEnvironment(environment);
  reader.start(QStringLiteral("tesseract"), {input, QStringLiteral("stdout"), QStringLiteral("-l"), QStringLiteral("deu"),
                                             QStringLiteral("--psm"), QStringLiteral("11"), QStringLiteral("tsv")});
  if (!reader.waitForFinished(norvale::testing::cReadingSeconds * 1000)) {
    reader.kill();
    reader.waitForFinished();
    return std::nullopt;
  }
  std::optional<QRect> found;
  for (const QString& line : QString::fromUtf8(reader.readAllStandardOutput()).split(QLatin1Char('\n'))) {
    const QStringList fields = line.split(QLatin1Char('\t'));
    // A word the reader split at its hyphen still names its place.
    const QString read = fields.size() < 12 ? QString() : fields[11].trimmed();
    if (read.isEmpty() || !(read == word || (read.endsWith(QLatin1Char('-')) && word.startsWith(read)))) continue;
    const QRect box(area.x() + int(fields[6].toInt() / scale), area.y() + int(fields[7].toInt() / scale),
                    int(fields[8].toInt() / scale) + 1, int(fields[9].toInt() / scale) + 1);
    if (!found || box.top() < found->top()) found = box;
  }
  return found;
}

// A left click at the middle of `box`, as the pointer gives it.
bool clickAt(const QRect& box)
{
  const QPoint middle = box.center();
  return runCommand({"xdotool", "mousemove", std::to_string(middle.x()), std::to_string(middle.y()), "click", "1"}) == 0;
}

// Every process left of the road: in its process namespace, or one that
// names the run folder; and the display's socket and lock, which an Xvfb
// that did not end in order leaves behind.
std::vector<std::string> leftOfRoad(const std::string& pidNamespace, const std::string& runFolder,
                                    const std::string& display)
{
  std::vector<std::string> left;
  for (const auto& process : runningProcesses()) {
    if (process.pid == getpid()) continue;
    const bool inside = !pidNamespace.empty() && process.pidNamespace == pidNamespace;
    const bool named = process.commandLine.find(runFolder) != std::string::npos;
    if (inside || named) left.push_back(std::to_string(process.pid) + ": " + process.commandLine);
  }
  const std::string number = display.substr(display.find(':') + 1);
  for (const std::string& file : {"/tmp/.X11-unix/X" + number, "/tmp/.X" + number + "-lock"})
    if (access(file.c_str(), F_OK) == 0) left.push_back(file);
  return left;
}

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
    // As a person looks whether the number stands in the field (keys typed
    // while the screen is still being set up can miss it), and types it
    // again into the emptied field when it does not.
    bool typed = false;
    for (int attempt = 0; attempt < 3 && !typed; ++attempt) {
      EXPECT_TRUE(clickAt(QRect(label->right() + 60, label->top(), label->height(), label->height())));
      runCommand({"xdotool", "key", "ctrl+a", "BackSpace"});
      std::this_thread::sleep_for(300ms);
      EXPECT_EQ(runCommand({"xdotool", "type", "--delay", "40", number}), 0);
      std::this_thread::sleep_for(500ms);
      const norvale::testing::Reading field = norvale::testing::readText(displayPicture(display, grab));
      typed = field.ok && field.text.contains(QString::fromStdString(number));
    }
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
