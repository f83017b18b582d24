#pragma once
// Test support of the VNC server helper: an Xvfb of the test's own, the
// built helper as a child with pipes on its standard input and error
// output, a libvncclient viewer (pixels, cut text and the monitor lists of
// server message 5), and the test's window, which paints known patterns and
// records the input it gets.
//
// Thread rule: one thread drives each object; the viewer reads the server
// on a thread of its own and guards what it keeps with a lock.
#include "XTestWindow.h"
#include "control/Geometry.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

typedef struct _rfbClient rfbClient;

namespace nvnc::test {

// Waits (short pauses up to `limitMs`) until `condition` holds; its last
// value.
bool eventually(const std::function<bool()>& condition, int limitMs = 10000);

// The test's X server: 1920x1080x24 with RandR, -noreset (so the monitors
// a test sets stay when xrandr leaves), on a display number it picks
// itself. DISPLAY is set to it. It ends with the process.
class Xvfb {
public:
  static Xvfb& get();
  bool ready() const { return mPid > 0 && !mName.empty(); }
  const std::string& name() const { return mName; }
  // Runs xrandr with `args`; true on exit status 0.
  bool xrandr(const std::vector<std::string>& args) const;
  // The two monitors A (960x1080+0+0 on the output "screen", which takes
  // the automatic whole-screen monitor away) and B (960x1080+960+0).
  bool setTwoMonitors() const;
  // Ends the server now (SIGKILL) and reaps it.
  void kill();
  ~Xvfb();

private:
  Xvfb();
  pid_t mPid = -1;
  pid_t mOwner = -1;
  std::string mName;
};

// Runs `argv` and waits; its exit status (-1 when it cannot run), its
// standard output in `output`.
int run(const std::vector<std::string>& argv, std::string* output = nullptr, const std::string& input = "");

// The helper as a child process.
class HelperProcess {
public:
  HelperProcess() = default;
  ~HelperProcess();
  HelperProcess(const HelperProcess&) = delete;
  HelperProcess& operator=(const HelperProcess&) = delete;

  // From now on the helper starts under the client's supervisor, watchrun,
  // as the VNC server service starts it; pid() is then watchrun's.
  void underWatchrun() { mUnderWatchrun = true; }
  // Starts the helper with `args` and writes `input` to its standard input
  // at once. False when it cannot start.
  bool start(const std::vector<std::string>& args, const std::string& input);
  // Starts it on a free port of 127.0.0.1 with the password and
  // `extraArgs`, and waits for its readiness line. True once it listens.
  bool startListening(const std::vector<std::string>& extraArgs = {"-interactive"},
                      const std::string& password = kPassword);
  static constexpr const char* kPassword = "s3cr3t-pw";

  // Waits for the readiness line; false when the helper ended first.
  bool waitListening(int limitMs = 15000);
  void write(const std::string& text);
  void closeInput();
  void signal(int number);
  // Waits for the end (up to `limitMs`); the exit status, 128 + signal, or
  // -1 when it did not end in time.
  int wait(int limitMs = 15000);
  bool running();
  // What the helper wrote to standard error so far.
  std::string errorOutput();
  int port() const { return mPort; }
  pid_t pid() const { return mPid; }

private:
  void readError(int limitMs);
  pid_t mPid = -1;
  int mInput = -1;
  int mError = -1;
  int mStatus = -1;
  int mPort = 0;
  std::string mErrorText;
  bool mUnderWatchrun = false;
};

// A port of 127.0.0.1 that was free a moment ago.
int freePort();

// A listening TCP socket of the machine: "address:port" and its inode.
struct ListeningSocket {
  std::string address;
  std::string inode;
};
// The listening TCP sockets from one read of /proc/net/tcp (IPv4) or
// /proc/net/tcp6.
std::vector<ListeningSocket> listeningTable(bool ipv6);
// Their "address:port" texts alone.
std::vector<std::string> listeningSockets(bool ipv6);
// The socket inodes a process holds.
std::vector<std::string> socketInodes(pid_t pid);

// Pixels as 0xRRGGBB, row by row.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;
  bool operator==(const Picture&) const = default;
};

// The root window's pixels in `area`, read through a connection of the
// test's own.
Picture rootPicture(const Rect& area);

// Fills `area` of the root window with squares of `block` pixels, the
// square in `column` and `row` from the area's corner in colour(column,
// row) (0xRRGGBB); false without a display.
bool paintRootBlocks(const Rect& area, int block, std::uint32_t (*colour)(int column, int row));

// Quiets libvncclient's log and registers the reader of server message 5
// (once per process); a Viewer does it itself.
void prepareViewers();
// A fresh libvncclient record for 127.0.0.1:`port` with `encodings` (kept by
// the caller as long as the record), lossless (no JPEG), following size
// changes; the caller sets the password hook and connects.
rfbClient* newClient(int port, const char* encodings);
// Releases such a record with its framebuffer (nothing for nullptr).
void releaseClient(rfbClient* client);
// The bytes the record's connection has received so far.
std::uint64_t bytesReceived(const rfbClient* client);

// A libvncclient viewer (it asks for the SupportedMessages pseudo-
// rectangle, as libvncclient always does).
class Viewer {
public:
  Viewer();
  ~Viewer();
  Viewer(const Viewer&) = delete;
  Viewer& operator=(const Viewer&) = delete;

  // Connects to 127.0.0.1:`port` with `password`, asking for `encodings`
  // ("raw", "zrle", "tight"; lossless, no JPEG). True after the handshake.
  bool connect(int port, const std::string& password, const std::string& encodings = "raw");
  // The connection still runs.
  bool alive() const { return mAlive; }

  Picture picture();
  int width();
  int height();
  // Every monitor list received so far, in order.
  std::vector<std::vector<Rect>> monitorLists();
  // Every server cut text received so far.
  std::vector<std::string> cutTexts();
  // Every framebuffer update rectangle received so far, in order.
  std::vector<Rect> updatedRects();
  // The framebuffer updates received whole so far.
  int updates() const { return mUpdates; }

  void key(std::uint32_t keysym, bool down);
  void pointer(int x, int y, int buttonMask);
  void cutText(const std::string& latin1);
  // Client message 12.
  void requestMonitors();
  // Once the server announces message 12 in its SupportedMessages
  // pseudo-rectangle, the viewer sends it once, as the program's viewer
  // does; unless this is called before connect().
  void neverAskForMonitors() { mAskForMonitors = false; }
  // The server's client-to-server set holds message 12.
  bool monitorsAnnounced();

  // Called by libvncclient's hooks.
  void gotMonitors(std::vector<Rect> monitors);
  void gotCutText(std::string text);
  void gotRect(const Rect& rect);
  void gotUpdate() { ++mUpdates; }
  std::string mPassword;

private:
  void loop();
  rfbClient* mClient = nullptr;
  std::string mEncodings;
  std::mutex mMutex;
  std::thread mThread;
  std::atomic<bool> mStop{false};
  std::atomic<bool> mAlive{false};
  std::atomic<int> mUpdates{0};
  bool mAskForMonitors = true;
  bool mAskedForMonitors = false;
  std::vector<std::vector<Rect>> mMonitorLists;
  std::vector<std::string> mCutTexts;
  std::vector<Rect> mRects;
};

// The test's window at `area` of the screen (see XTestWindow).
class TestWindow : public norvale::testing::XTestWindow {
public:
  explicit TestWindow(const Rect& area) : XTestWindow(area.x, area.y, area.width, area.height) {}
};

}  // namespace nvnc::test
