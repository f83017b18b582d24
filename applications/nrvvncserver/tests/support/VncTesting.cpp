#include "support/VncTesting.h"

#include "XvfbProcess.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <rfb/rfbclient.h>

#include <algorithm>
#include <arpa/inet.h>
#include <linux/tcp.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace nvnc::test {
namespace {

constexpr auto kPause = std::chrono::milliseconds(10);

int statusCode(int status)
{
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

void quietClient(const char*, ...) {}

// Server message 5 through libvncclient's extension hook.
int gViewerTag;

rfbBool monitorListMessage(rfbClient* client, rfbServerToClientMsg* message)
{
  if (message->type != 5) return FALSE;
  unsigned char header[3];
  if (!ReadFromRFBServer(client, reinterpret_cast<char*>(header), 3)) return FALSE;
  const unsigned count = (static_cast<unsigned>(header[1]) << 8) | header[2];
  std::vector<unsigned char> raw(16u * count);
  if (count > 0 && !ReadFromRFBServer(client, reinterpret_cast<char*>(raw.data()), static_cast<unsigned>(raw.size()))) {
    return FALSE;
  }
  auto value = [&](std::size_t at) {
    return static_cast<std::int32_t>((std::uint32_t(raw[at]) << 24) | (std::uint32_t(raw[at + 1]) << 16) |
                                     (std::uint32_t(raw[at + 2]) << 8) | std::uint32_t(raw[at + 3]));
  };
  std::vector<Rect> monitors;
  for (unsigned i = 0; i < count; ++i) {
    const std::int32_t left = value(16 * i), top = value(16 * i + 4), right = value(16 * i + 8),
                       bottom = value(16 * i + 12);
    monitors.push_back({left, top, right - left, bottom - top});
  }
  // A viewer of another kind (the benchmark's) only reads the message.
  if (auto* viewer = static_cast<Viewer*>(rfbClientGetClientData(client, &gViewerTag))) {
    viewer->gotMonitors(std::move(monitors));
  }
  return TRUE;
}

rfbClientProtocolExtension gMonitorExtension = [] {
  rfbClientProtocolExtension e{};
  e.handleMessage = monitorListMessage;
  return e;
}();

// Client message 12.
void writeMonitorRequest(rfbClient* client)
{
  const char request[4] = {12, 0, 0, 0};
  WriteToRFBServer(client, request, 4);
}

char* viewerPassword(rfbClient* client)
{
  const std::string& password = static_cast<Viewer*>(rfbClientGetClientData(client, &gViewerTag))->mPassword;
  // libvncclient refuses an empty password without releasing it.
  return password.empty() ? nullptr : strdup(password.c_str());
}

void viewerCutText(rfbClient* client, const char* text, int length)
{
  static_cast<Viewer*>(rfbClientGetClientData(client, &gViewerTag))->gotCutText(std::string(text, length));
}

void viewerRect(rfbClient* client, int x, int y, int width, int height)
{
  static_cast<Viewer*>(rfbClientGetClientData(client, &gViewerTag))->gotRect({x, y, width, height});
}
void viewerUpdate(rfbClient* client) { static_cast<Viewer*>(rfbClientGetClientData(client, &gViewerTag))->gotUpdate(); }

}  // namespace

bool eventually(const std::function<bool()>& condition, int limitMs)
{
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  for (;;) {
    if (condition()) return true;
    if (std::chrono::steady_clock::now() >= end) return condition();
    std::this_thread::sleep_for(kPause);
  }
}

// --- Xvfb ---

Xvfb& Xvfb::get()
{
  static Xvfb server;
  return server;
}

Xvfb::Xvfb()
{
  mOwner = getpid();
  mPid = norvale::testing::startXvfb("1920x1080x24", mName);
  if (mPid > 0) setenv("DISPLAY", mName.c_str(), 1);
}

void Xvfb::kill()
{
  if (mPid > 0 && getpid() == mOwner) {
    ::kill(mPid, SIGKILL);
    int status = 0;
    waitpid(mPid, &status, 0);
  }
  mPid = -1;
}

Xvfb::~Xvfb()
{
  if (mPid > 0 && getpid() == mOwner) {
    int status = 0;
    if (waitpid(mPid, &status, WNOHANG) == 0) {
      ::kill(mPid, SIGTERM);
      waitpid(mPid, &status, 0);
    }
  }
}

bool Xvfb::xrandr(const std::vector<std::string>& args) const
{
  std::vector<std::string> argv = {"xrandr", "-display", mName};
  argv.insert(argv.end(), args.begin(), args.end());
  return run(argv) == 0;
}

bool Xvfb::setTwoMonitors() const
{
  return xrandr({"--setmonitor", "A", "960/254x1080/286+0+0", "screen"}) &&
         xrandr({"--setmonitor", "B", "960/254x1080/286+960+0", "none"});
}

int run(const std::vector<std::string>& argv, std::string* output, const std::string& input)
{
  // Without an output wanted, the program's output goes to /dev/null: a
  // program that leaves a child behind (xclip -i stays as the owner of the
  // selection) would keep a pipe open.
  int out[2] = {-1, -1}, in[2] = {-1, -1};
  if (pipe2(in, O_CLOEXEC) != 0) return -1;
  if (output != nullptr && pipe2(out, O_CLOEXEC) != 0) return -1;
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    dup2(in[0], STDIN_FILENO);
    const int devnull = open("/dev/null", O_WRONLY);
    dup2(output != nullptr ? out[1] : devnull, STDOUT_FILENO);
    dup2(devnull, STDERR_FILENO);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  close(in[0]);
  if (!input.empty()) {
    [[maybe_unused]] const ssize_t n = ::write(in[1], input.data(), input.size());
  }
  close(in[1]);
  if (output != nullptr) {
    close(out[1]);
    std::string text;
    char buffer[4096];
    ssize_t got = 0;
    while ((got = read(out[0], buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(got));
    close(out[0]);
    *output = text;
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return statusCode(status);
}

// --- the helper ---

HelperProcess::~HelperProcess()
{
  if (mPid > 0 && running()) {
    ::kill(mPid, SIGKILL);
    wait(5000);
  }
  if (mInput >= 0) close(mInput);
  if (mError >= 0) close(mError);
}

bool HelperProcess::start(const std::vector<std::string>& args, const std::string& input)
{
  int in[2], err[2];
  if (pipe2(in, O_CLOEXEC) != 0) return false;
  if (pipe2(err, O_CLOEXEC) != 0) return false;
  const pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    dup2(in[0], STDIN_FILENO);
    dup2(err[1], STDERR_FILENO);
    std::vector<std::string> argv = {NRVVNC_HELPER_PATH};
    if (mUnderWatchrun) argv.insert(argv.begin(), NORVALE_WATCHRUN_PATH);
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> raw;
    for (const std::string& a : argv) raw.push_back(const_cast<char*>(a.c_str()));
    raw.push_back(nullptr);
    execv(raw[0], raw.data());
    _exit(127);
  }
  close(in[0]);
  close(err[1]);
  mPid = pid;
  mInput = in[1];
  mError = err[0];
  fcntl(mError, F_SETFL, O_NONBLOCK);
  write(input);
  return true;
}

bool HelperProcess::startListening(const std::vector<std::string>& extraArgs, const std::string& password)
{
  mPort = freePort();
  std::vector<std::string> args = {"-listen", "127.0.0.1", "-rfbport", std::to_string(mPort)};
  args.insert(args.end(), extraArgs.begin(), extraArgs.end());
  return start(args, password + "\n") && waitListening();
}

void HelperProcess::readError(int limitMs)
{
  if (mError < 0) return;
  pollfd p = {mError, POLLIN, 0};
  if (poll(&p, 1, limitMs) <= 0) return;
  char buffer[4096];
  ssize_t got = 0;
  while ((got = read(mError, buffer, sizeof buffer)) > 0) mErrorText.append(buffer, static_cast<std::size_t>(got));
  if (got == 0) {
    close(mError);
    mError = -1;
  }
}

bool HelperProcess::waitListening(int limitMs)
{
  return eventually(
      [&] {
        readError(5);
        if (mErrorText.find("listening ") != std::string::npos) return true;
        return !running() && mError < 0;
      },
      limitMs) &&
         mErrorText.find("listening ") != std::string::npos;
}

void HelperProcess::write(const std::string& text)
{
  if (mInput < 0 || text.empty()) return;
  std::signal(SIGPIPE, SIG_IGN);
  [[maybe_unused]] const ssize_t n = ::write(mInput, text.data(), text.size());
}

void HelperProcess::closeInput()
{
  if (mInput >= 0) close(mInput);
  mInput = -1;
}

void HelperProcess::signal(int number)
{
  if (mPid > 0 && running()) ::kill(mPid, number);
}

bool HelperProcess::running()
{
  if (mPid <= 0) return false;
  if (mStatus >= 0) return false;
  int status = 0;
  const pid_t got = waitpid(mPid, &status, WNOHANG);
  if (got == mPid) {
    mStatus = statusCode(status);
    return false;
  }
  return got == 0;
}

int HelperProcess::wait(int limitMs)
{
  if (!eventually([&] { return !running(); }, limitMs)) return -1;
  readError(0);
  return mStatus;
}

std::string HelperProcess::errorOutput()
{
  readError(0);
  return mErrorText;
}

int freePort()
{
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
  close(s);
  return ntohs(address.sin_port);
}

std::vector<ListeningSocket> listeningTable(bool ipv6)
{
  // One read, each socket's fields taken from its own line: a socket that
  // comes or goes meanwhile cannot pair one socket's address with
  // another's inode.
  std::vector<ListeningSocket> rows;
  std::ifstream file(ipv6 ? "/proc/net/tcp6" : "/proc/net/tcp");
  std::string line;
  std::getline(file, line);
  while (std::getline(file, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state, queues, timer, retransmit, uid, timeout, inode;
    fields >> slot >> local >> remote >> state >> queues >> timer >> retransmit >> uid >> timeout >> inode;
    if (state != "0A") continue;
    const std::size_t colon = local.find(':');
    const std::string host = local.substr(0, colon);
    const int port = std::stoi(local.substr(colon + 1), nullptr, 16);
    std::string address;
    if (!ipv6) {
      in_addr ip{};
      ip.s_addr = static_cast<in_addr_t>(std::stoul(host, nullptr, 16));
      address = std::string(inet_ntoa(ip)) + ":" + std::to_string(port);
    } else {
      address = "[" + host + "]:" + std::to_string(port);
    }
    rows.push_back(ListeningSocket{address, inode});
  }
  return rows;
}

std::vector<std::string> listeningSockets(bool ipv6)
{
  std::vector<std::string> out;
  for (const ListeningSocket& row : listeningTable(ipv6)) out.push_back(row.address);
  return out;
}

std::vector<std::string> socketInodes(pid_t pid)
{
  std::vector<std::string> out;
  const std::string folder = "/proc/" + std::to_string(pid) + "/fd";
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return out;
  while (dirent* entry = readdir(dir)) {
    char target[256] = {};
    const std::string path = folder + "/" + entry->d_name;
    const ssize_t n = readlink(path.c_str(), target, sizeof target - 1);
    if (n <= 0) continue;
    const std::string text(target, static_cast<std::size_t>(n));
    if (text.rfind("socket:[", 0) == 0) out.push_back(text.substr(8, text.size() - 9));
  }
  closedir(dir);
  return out;
}

Picture rootPicture(const Rect& area)
{
  Picture picture;
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return picture;
  XImage* image = XGetImage(display, DefaultRootWindow(display), area.x, area.y, static_cast<unsigned>(area.width),
                            static_cast<unsigned>(area.height), AllPlanes, ZPixmap);
  if (image != nullptr) {
    picture.width = area.width;
    picture.height = area.height;
    picture.pixels.resize(static_cast<std::size_t>(area.width) * area.height);
    for (int y = 0; y < area.height; ++y) {
      const auto* row = reinterpret_cast<const std::uint32_t*>(image->data + static_cast<std::size_t>(y) * image->bytes_per_line);
      for (int x = 0; x < area.width; ++x) picture.pixels[static_cast<std::size_t>(y) * area.width + x] = row[x] & 0xFFFFFF;
    }
    XDestroyImage(image);
  }
  XCloseDisplay(display);
  return picture;
}

bool paintRootBlocks(const Rect& area, int block, std::uint32_t (*colour)(int column, int row))
{
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return false;
  const Window root = DefaultRootWindow(display);
  GC gc = XCreateGC(display, root, 0, nullptr);
  for (int row = 0; row * block < area.height; ++row) {
    for (int column = 0; column * block < area.width; ++column) {
      XSetForeground(display, gc, colour(column, row));
      XFillRectangle(display, root, gc, area.x + column * block, area.y + row * block,
                     static_cast<unsigned>(std::min(block, area.width - column * block)),
                     static_cast<unsigned>(std::min(block, area.height - row * block)));
    }
  }
  XFreeGC(display, gc);
  XSync(display, False);
  XCloseDisplay(display);
  return true;
}

// --- the viewer ---

void prepareViewers()
{
  static bool registered = false;
  if (!registered) {
    rfbClientLog = quietClient;
    rfbClientErr = quietClient;
    rfbClientRegisterExtension(&gMonitorExtension);
    registered = true;
  }
}

Viewer::Viewer() { prepareViewers(); }

Viewer::~Viewer()
{
  mStop = true;
  if (mThread.joinable()) mThread.join();
  releaseClient(mClient);
}

void releaseClient(rfbClient* client)
{
  if (client == nullptr) return;
  std::free(client->frameBuffer);
  client->frameBuffer = nullptr;
  rfbClientCleanup(client);
}

std::uint64_t bytesReceived(const rfbClient* client)
{
  tcp_info info{};
  socklen_t length = sizeof info;
  getsockopt(client->sock, IPPROTO_TCP, TCP_INFO, &info, &length);
  return info.tcpi_bytes_received;
}

rfbClient* newClient(int port, const char* encodings)
{
  prepareViewers();
  rfbClient* client = rfbGetClient(8, 3, 4);
  client->canHandleNewFBSize = TRUE;
  client->appData.encodingsString = encodings;
  client->appData.enableJPEG = FALSE;
  client->appData.useRemoteCursor = FALSE;
  std::free(client->serverHost);
  client->serverHost = strdup("127.0.0.1");
  client->serverPort = port;
  return client;
}

bool Viewer::connect(int port, const std::string& password, const std::string& encodings)
{
  mPassword = password;
  mEncodings = encodings;
  mClient = newClient(port, mEncodings.c_str());
  rfbClientSetClientData(mClient, &gViewerTag, this);
  mClient->GetPassword = viewerPassword;
  mClient->GotXCutText = viewerCutText;
  mClient->GotFrameBufferUpdate = viewerRect;
  mClient->FinishedFrameBufferUpdate = viewerUpdate;
  if (!rfbInitClient(mClient, nullptr, nullptr)) {
    // The library has released the record.
    mClient = nullptr;
    return false;
  }
  mAlive = true;
  mThread = std::thread([this] { loop(); });
  return true;
}

void Viewer::loop()
{
  while (!mStop) {
    // A message that came in the same read as the one before waits in
    // libvncclient's buffer, where the socket's readiness does not show.
    const int ready = mClient->buffered > 0 ? 1 : WaitForMessage(mClient, 10000);
    if (ready < 0) break;
    if (ready == 0) continue;
    std::lock_guard<std::mutex> lock(mMutex);
    if (!HandleRFBServerMessage(mClient)) break;
    if (mAskForMonitors && !mAskedForMonitors && SupportsClient2Server(mClient, 12)) {
      mAskedForMonitors = true;
      writeMonitorRequest(mClient);
    }
  }
  mAlive = false;
}

Picture Viewer::picture()
{
  std::lock_guard<std::mutex> lock(mMutex);
  Picture picture;
  if (mClient == nullptr || mClient->frameBuffer == nullptr) return picture;
  picture.width = mClient->width;
  picture.height = mClient->height;
  picture.pixels.resize(static_cast<std::size_t>(picture.width) * picture.height);
  const auto* fb = reinterpret_cast<const std::uint32_t*>(mClient->frameBuffer);
  for (std::size_t i = 0; i < picture.pixels.size(); ++i) {
    // Red in the lowest byte, as libvncclient's default format has it.
    const std::uint32_t p = fb[i];
    picture.pixels[i] = ((p & 0xFF) << 16) | (p & 0xFF00) | ((p >> 16) & 0xFF);
  }
  return picture;
}

int Viewer::width()
{
  std::lock_guard<std::mutex> lock(mMutex);
  return mClient != nullptr ? mClient->width : 0;
}

int Viewer::height()
{
  std::lock_guard<std::mutex> lock(mMutex);
  return mClient != nullptr ? mClient->height : 0;
}

std::vector<std::vector<Rect>> Viewer::monitorLists()
{
  std::lock_guard<std::mutex> lock(mMutex);
  return mMonitorLists;
}

std::vector<std::string> Viewer::cutTexts()
{
  std::lock_guard<std::mutex> lock(mMutex);
  return mCutTexts;
}

std::vector<Rect> Viewer::updatedRects()
{
  std::lock_guard<std::mutex> lock(mMutex);
  return mRects;
}

// Called under the lock, from the loop.
void Viewer::gotMonitors(std::vector<Rect> monitors) { mMonitorLists.push_back(std::move(monitors)); }
void Viewer::gotCutText(std::string text) { mCutTexts.push_back(std::move(text)); }
void Viewer::gotRect(const Rect& rect) { mRects.push_back(rect); }

void Viewer::key(std::uint32_t keysym, bool down)
{
  std::lock_guard<std::mutex> lock(mMutex);
  SendKeyEvent(mClient, keysym, down ? TRUE : FALSE);
}

void Viewer::pointer(int x, int y, int buttonMask)
{
  std::lock_guard<std::mutex> lock(mMutex);
  SendPointerEvent(mClient, x, y, buttonMask);
}

void Viewer::cutText(const std::string& latin1)
{
  std::lock_guard<std::mutex> lock(mMutex);
  SendClientCutText(mClient, const_cast<char*>(latin1.data()), static_cast<int>(latin1.size()));
}

bool Viewer::monitorsAnnounced()
{
  std::lock_guard<std::mutex> lock(mMutex);
  return mClient != nullptr && SupportsClient2Server(mClient, 12) != FALSE;
}

void Viewer::requestMonitors()
{
  std::lock_guard<std::mutex> lock(mMutex);
  writeMonitorRequest(mClient);
}

}  // namespace nvnc::test
