#pragma once
// An RFB server of the tests on Debian's libvncserver: 127.0.0.1 at a port
// chosen at run time, VNC authentication with one password. It serves a
// framebuffer the test paints, with the encoding the test forces (or the
// viewer's choice), resizes, sends cut text, and writes raw bytes for what
// the library cannot send (monitor lists, a SupportedMessages rectangle,
// cursor positions, broken messages). It records the key, pointer, cut-text
// and monitor-list-request messages it receives.
//
// Thread rule: one server thread runs libvncserver; the test's calls are
// queued to it and run between two rounds of its event loop.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct _rfbScreenInfo;
struct _rfbClientRec;

namespace service::testing {

class TestRfbServer {
public:
  struct Event {
    enum Kind { Key, Pointer, CutText, MonitorRequest };
    Event(Kind k = Key) : kind(k) {}
    Kind kind;
    std::uint32_t value = 0;  // keysym, button mask
    bool down = false;
    int x = 0;
    int y = 0;
    std::string text;
    bool operator==(const Event&) const = default;
  };
  struct Monitor {
    std::int32_t left, top, right, bottom;
  };

  // No encoding forced: the viewer's first choice.
  static constexpr int cViewersChoice = -1;
  // Every wait of the tests ends within this limit when the code is right.
  static constexpr int cLimitMs = 5000;

  TestRfbServer(int width, int height, const std::string& password);
  ~TestRfbServer();
  TestRfbServer(const TestRfbServer&) = delete;
  TestRfbServer& operator=(const TestRfbServer&) = delete;

  int port() const { return mPort; }
  int width() const { return mWidth; }
  int height() const { return mHeight; }

  void forceEncoding(int encoding);
  // Paints every pixel (0xRRGGBB) and marks the whole screen as changed.
  void paint(const std::function<std::uint32_t(int x, int y)>& pixel);
  // Paints the pixels of one rectangle (left, top, width, height) and marks
  // only that rectangle as changed.
  void paintRect(int x, int y, int w, int h, const std::function<std::uint32_t(int x, int y)>& pixel);
  // Marks rectangles as changed (left, top, width, height).
  void markChanged(int x, int y, int w, int h);
  void resize(int width, int height, const std::function<std::uint32_t(int x, int y)>& pixel);
  void sendCutText(const std::string& latin1);
  void sendRaw(const std::vector<std::uint8_t>& bytes);
  void sendMonitorList(const std::vector<Monitor>& monitors);
  // A monitor list whose count promises more entries than follow; the
  // server then closes the viewer's connection.
  void sendMonitorListCutShort();
  // SupportedMessages with the library's defaults plus client message 12.
  void announceMonitorList();
  void sendCursorPos(int x, int y);
  void closeClients();

  // Waits until the predicate holds for the recorded events.
  bool waitForEvents(const std::function<bool(const std::vector<Event>&)>& holds, int ms = cLimitMs);
  std::vector<Event> events() const;
  void clearEvents();
  int connectedClients() const;
  bool waitForClients(int count, int ms = cLimitMs);
  // The number of framebuffer updates sent so far.
  int updatesSent() const;

private:
  friend struct TestRfbHooks;
  void run();
  void enqueue(std::function<void()> task);
  void record(const Event& event);
  // On the server thread: one framebuffer pixel (0xRRGGBB).
  void setPixel(int x, int y, std::uint32_t rgb);
  void writeToClients(const std::vector<std::uint8_t>& bytes);

  int mWidth;
  int mHeight;
  int mPort = 0;
  std::vector<char> mPassword;
  char* mPasswords[2] = {nullptr, nullptr};
  _rfbScreenInfo* mScreen = nullptr;
  std::vector<std::uint8_t> mPixels;
  int mEncoding = cViewersChoice;

  mutable std::mutex mLock;
  std::condition_variable mChanged;
  std::deque<std::function<void()>> mTasks;
  std::vector<Event> mEvents;
  int mClients = 0;
  int mUpdates = 0;
  bool mStop = false;
  std::thread mThread;
};

}  // namespace service::testing
