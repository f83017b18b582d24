#include "vnc/VncServer.h"

#include "vnc/MonitorListMessage.h"
#include "vnc/SupportedMessages.h"
#include "x11/InputInjector.h"
#include "x11/ScreenCapture.h"

#include <rfb/rfb.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <system_error>

// For every new connection libvncserver waits up to 100 ms for the first
// bytes of a WebSocket handshake before it sends the RFB greeting, so each
// viewer (which speaks only after the greeting) waited that long. The helper
// serves plain RFB only. The library reaches this check through its
// exported name, so the helper's definition takes its place and the
// greeting goes out at once.
rfbBool webSocketsCheck(rfbClientPtr) { return TRUE; }

namespace nvnc {

// What the server keeps per viewer. It is shared between the viewer's
// threads and the input still on its way to the driving thread, so that it
// outlives the library's record of the client.
struct VncServer::Viewer {
  Viewer(rfbClientPtr c, int s) : client(c), sock(s) {}
  ~Viewer()
  {
    if (sock >= 0) close(sock);
  }

  rfbClientPtr client;
  // A duplicate of the connection's socket, the helper's own: the library
  // closes its descriptor without a lock that others could take, and the
  // number may then belong to a newer connection. Closed (-1, under
  // `mutex`) once the viewer is gone; the mailer uses it without the lock.
  int sock;
  // The driving thread's alone.
  HeldInput held;
  // The viewer has asked for the monitor list (client message 12): only
  // such a viewer understands server message 5, and it gets every later
  // list unasked.
  std::atomic<bool> wantsMonitors{false};

  // The messages the helper sends this viewer, written by `mailer`.
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<std::vector<std::uint8_t>> outbox;
  // Bytes in `outbox` and in the message being written.
  std::size_t waiting = 0;
  std::atomic<bool> closing{false};
  std::thread mailer;

  // The keeper's alone: since when the unread output is above the limit.
  bool over = false;
  std::chrono::steady_clock::time_point overSince;
  bool dropped = false;
};

// Input of a viewer for the driving thread.
struct VncServer::Inbound {
  enum class Kind { Key, Pointer, CutText, Gone };
  Kind kind = Kind::Key;
  std::shared_ptr<Viewer> viewer;
  bool down = false;
  std::uint32_t keysym = 0;
  int buttonMask = 0;
  int x = 0;
  int y = 0;
  std::string text;
};

namespace {

extern rfbProtocolExtension gMonitorListExtension;

// The keeper looks at the viewers' output this often.
constexpr std::chrono::milliseconds kKeeperPeriod{100};
// A mailer blocked on a full socket looks this often whether its viewer
// is going.
constexpr int kMailerPollMs = 50;

// libvncserver's log lines would go to standard error, which carries only
// the readiness line and the helper's own errors.
void quiet(const char*, ...) {}

rfbPixelFormat formatOf(const PixelLayout& layout)
{
  rfbPixelFormat format{};
  format.bitsPerPixel = 32;
  format.depth = 24;
  format.trueColour = TRUE;
  format.bigEndian = layout.bigEndian ? TRUE : FALSE;
  format.redMax = format.greenMax = format.blueMax = 255;
  format.redShift = static_cast<uint8_t>(layout.redShift);
  format.greenShift = static_cast<uint8_t>(layout.greenShift);
  format.blueShift = static_cast<uint8_t>(layout.blueShift);
  return format;
}

VncServer* serverOf(rfbClientPtr client) { return static_cast<VncServer*>(client->screen->screenData); }

// Ends the connection from outside its threads: they see its end and the
// library closes it on its own thread.
void drop(VncServer::Viewer& viewer)
{
  std::lock_guard<std::mutex> lock(viewer.mutex);
  if (viewer.sock >= 0) shutdown(viewer.sock, SHUT_RDWR);
}

// Writes `message` whole between two framebuffer updates; false when the
// connection ended or the viewer is going.
bool writeWhole(VncServer::Viewer& viewer, const std::vector<std::uint8_t>& message)
{
  rfbClientPtr client = viewer.client;
  std::size_t done = 0;
  bool ok = true;
  LOCK(client->sendMutex);
  while (ok && done < message.size()) {
    const ssize_t sent = send(viewer.sock, message.data() + done, message.size() - done, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (sent > 0) {
      done += static_cast<std::size_t>(sent);
    } else if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
      pollfd p = {viewer.sock, POLLOUT, 0};
      poll(&p, 1, kMailerPollMs);
      // A viewer the library has closed gets nothing more.
      ok = !viewer.closing && client->state != rfbClientRec::RFB_SHUTDOWN;
    } else {
      ok = false;
    }
  }
  UNLOCK(client->sendMutex);
  return ok;
}

void runMailer(VncServer::Viewer& viewer)
{
  for (;;) {
    std::vector<std::uint8_t> message;
    {
      std::unique_lock<std::mutex> lock(viewer.mutex);
      viewer.wake.wait(lock, [&] { return viewer.closing || !viewer.outbox.empty(); });
      if (viewer.closing) return;
      message = std::move(viewer.outbox.front());
      viewer.outbox.pop_front();
    }
    const bool ok = writeWhole(viewer, message);
    {
      std::lock_guard<std::mutex> lock(viewer.mutex);
      viewer.waiting -= message.size();
    }
    if (!ok) {
      drop(viewer);
      return;
    }
  }
}

// Bytes the viewer has not taken yet: unacknowledged in its socket and
// waiting in its outbox.
std::size_t unreadOutput(VncServer::Viewer& viewer)
{
  std::lock_guard<std::mutex> lock(viewer.mutex);
  int queued = 0;
  if (viewer.sock < 0 || ioctl(viewer.sock, SIOCOUTQ, &queued) != 0 || queued < 0) queued = 0;
  return static_cast<std::size_t>(queued) + viewer.waiting;
}

}  // namespace

// The C callbacks of libvncserver, with access to the server's fields. They
// run on the library's threads.
struct VncServerHooks {
  // On the viewer's reading thread, after its sending thread has ended.
  static void gone(rfbClientPtr client)
  {
    // libvncserver releases neither a viewer's extension records nor, when
    // one is disabled, the record itself: ours is unlinked and released here.
    for (rfbExtensionData** link = &client->extensions; *link != nullptr; link = &(*link)->next) {
      if ((*link)->extension == &gMonitorListExtension) {
        rfbExtensionData* record = *link;
        *link = record->next;
        std::free(record);
        break;
      }
    }
    VncServer* server = serverOf(client);
    std::shared_ptr<VncServer::Viewer> viewer;
    {
      std::lock_guard<std::mutex> lock(server->mViewersMutex);
      const auto found = server->mViewers.find(client);
      if (found == server->mViewers.end()) return;
      viewer = std::move(found->second);
      server->mViewers.erase(found);
    }
    {
      std::lock_guard<std::mutex> lock(viewer->mutex);
      viewer->closing = true;
    }
    viewer->wake.notify_all();
    viewer->mailer.join();
    {
      std::lock_guard<std::mutex> lock(viewer->mutex);
      close(viewer->sock);
      viewer->sock = -1;
    }
    VncServer::Inbound event;
    event.kind = VncServer::Inbound::Kind::Gone;
    event.viewer = std::move(viewer);
    server->post(std::move(event));
    // The library joins no thread of a viewer that left: the driving
    // thread does, once this one has ended.
    {
      std::lock_guard<std::mutex> lock(server->mInboxMutex);
      server->mFinished.push_back(pthread_self());
    }
    --server->mLive;
  }

  // On the accepting thread, before the viewer's own threads start.
  static enum rfbNewClientAction added(rfbClientPtr client)
  {
    const int sock = fcntl(client->sock, F_DUPFD_CLOEXEC, 0);
    if (sock < 0) return RFB_CLIENT_REFUSE;
    auto viewer = std::make_shared<VncServer::Viewer>(client, sock);
    try {
      viewer->mailer = std::thread([raw = viewer.get()] { runMailer(*raw); });
    } catch (const std::system_error&) {
      // No thread to be had: the viewer is refused rather than served half.
      return RFB_CLIENT_REFUSE;
    }
    VncServer* server = serverOf(client);
    {
      std::lock_guard<std::mutex> lock(server->mViewersMutex);
      server->mViewers[client] = std::move(viewer);
    }
    client->clientGoneHook = gone;
    ++server->mLive;
    return RFB_CLIENT_ACCEPT;
  }

  static void key(rfbBool down, rfbKeySym keysym, rfbClientPtr client)
  {
    VncServer::Inbound event;
    event.kind = VncServer::Inbound::Kind::Key;
    event.down = down != FALSE;
    event.keysym = keysym;
    post(client, std::move(event));
  }

  static void pointer(int buttonMask, int x, int y, rfbClientPtr client)
  {
    VncServer::Inbound event;
    event.kind = VncServer::Inbound::Kind::Pointer;
    event.buttonMask = buttonMask;
    event.x = x;
    event.y = y;
    post(client, std::move(event));
  }

  static void cutText(char* text, int length, rfbClientPtr client)
  {
    if (text == nullptr || length < 0) return;
    VncServer::Inbound event;
    event.kind = VncServer::Inbound::Kind::CutText;
    event.text.assign(text, static_cast<std::size_t>(length));
    post(client, std::move(event));
  }

  static void post(rfbClientPtr client, VncServer::Inbound event)
  {
    VncServer* server = serverOf(client);
    event.viewer = server->viewerOf(client);
    if (event.viewer != nullptr) server->post(std::move(event));
  }

  // The library falls back to its own pixel layout on a new framebuffer and
  // then sets every viewer's translation, all viewers' sending stopped: the
  // capture's layout is put back first, so that no update goes out in the
  // wrong colours.
  static rfbBool translate(rfbClientPtr client)
  {
    const rfbPixelFormat format = formatOf(serverOf(client)->mLayout);
    if (std::memcmp(&client->screen->serverFormat, &format, sizeof format) != 0) client->screen->serverFormat = format;
    return rfbSetTranslateFunction(client);
  }

  static rfbBool extensionNewClient(rfbClientPtr, void** data)
  {
    *data = nullptr;
    return TRUE;
  }

  static rfbBool extensionMessage(rfbClientPtr client, void*, const rfbClientToServerMsg* message)
  {
    const RequestResult result = readMonitorListRequest(message->type, [client](char* buffer, std::size_t size) {
      return rfbReadExact(client, buffer, static_cast<int>(size)) > 0;
    });
    switch (result) {
    case RequestResult::NotMine:
      return FALSE;
    case RequestResult::Broken:
      rfbCloseClient(client);
      return TRUE;
    case RequestResult::Answered:
      if (const std::shared_ptr<VncServer::Viewer> viewer = serverOf(client)->viewerOf(client)) viewer->wantsMonitors = true;
      serverOf(client)->sendMonitorsTo(client);
      return TRUE;
    }
    return FALSE;
  }

  // Called before every framebuffer update, ahead of its composition, on
  // the viewer's sending thread under its send lock. libvncserver's own
  // SupportedMessages pseudo-rectangle (sent once per SetEncodings that
  // asks for it) lacks message 12, so a viewer would never learn it may ask
  // for the list: the helper sends its own set, as an update of that one
  // rectangle, and the library's stays unsent.
  static void beforeUpdate(rfbClientPtr client)
  {
    if (!client->enableSupportedMessages) return;
    client->enableSupportedMessages = FALSE;
    const std::vector<std::uint8_t> update = encodeSupportedMessagesUpdate();
    if (rfbWriteExact(client, reinterpret_cast<const char*>(update.data()), static_cast<int>(update.size())) < 0) {
      rfbCloseClient(client);
    }
  }
};

namespace {

rfbProtocolExtension gMonitorListExtension = [] {
  rfbProtocolExtension extension{};
  extension.newClient = VncServerHooks::extensionNewClient;
  extension.handleMessage = VncServerHooks::extensionMessage;
  return extension;
}();


}  // namespace

VncServer::VncServer() = default;

VncServer::~VncServer()
{
  if (mKeeper.joinable()) {
    {
      std::lock_guard<std::mutex> lock(mKeeperMutex);
      mKeeperStop = true;
    }
    mKeeperWake.notify_all();
    mKeeper.join();
  }
  if (mScreen != nullptr) {
    // The accepting thread goes first, then every viewer; each viewer's
    // thread is joined once it has left the library's records, and its
    // last input, its leaving among it, is handed on here while the
    // helper's parts are still there.
    rfbShutdownServer(mScreen, FALSE);
    for (const std::shared_ptr<Viewer>& viewer : viewers()) drop(*viewer);
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (mLive > 0 && std::chrono::steady_clock::now() < limit) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    joinFinished();
    deliver();
    mEvents = nullptr;
    if (mLive == 0) rfbScreenCleanup(mScreen);
  }
  for (int fd : mWake) {
    if (fd >= 0) close(fd);
  }
  if (mPasswords[0] != nullptr) {
    std::memset(mPasswords[0], 0, std::strlen(mPasswords[0]));
    std::free(mPasswords[0]);
  }
}

bool VncServer::start(const std::string& address, std::uint16_t port, const std::string& password,
                      const PixelLayout& layout, std::uint8_t* frame, int width, int height, Events* events,
                      std::string& error)
{
  rfbLog = quiet;
  rfbErr = quiet;
  static bool registered = false;
  if (!registered) {
    rfbRegisterProtocolExtension(&gMonitorListExtension);
    registered = true;
  }
  in_addr parsed{};
  if (inet_pton(AF_INET, address.c_str(), &parsed) != 1) {
    error = "not an IPv4 address: " + address;
    return false;
  }
  if (pipe2(mWake, O_CLOEXEC | O_NONBLOCK) != 0) {
    error = "cannot make a pipe";
    return false;
  }
  char name[] = "nrvvncserver";
  char* argv[] = {name, nullptr};
  int argc = 1;
  mScreen = rfbGetScreen(&argc, argv, width, height, 8, 3, 4);
  if (mScreen == nullptr) {
    error = "cannot make the VNC screen";
    return false;
  }
  mEvents = events;
  mLayout = layout;
  mScreen->serverFormat = formatOf(layout);
  mScreen->frameBuffer = reinterpret_cast<char*>(frame);
  mScreen->screenData = this;
  mScreen->desktopName = "nrvvncserver";
  mScreen->alwaysShared = TRUE;
  mScreen->neverShared = FALSE;
  mScreen->autoPort = FALSE;
  mScreen->port = port;
  mScreen->listenInterface = parsed.s_addr;
  mScreen->ipv6port = 0;
  mScreen->listen6Interface = nullptr;
  mScreen->httpDir = nullptr;
  mScreen->httpPort = 0;
  mScreen->udpPort = 0;
  // A viewer's sending thread sleeps this long (milliseconds) between looks
  // while the viewer is in its handshake; at 0 it would spin.
  mScreen->deferUpdateTime = 1;
  // The X server's cursor is not part of the captured pixels, and no other
  // cursor is drawn into them.
  mScreen->cursor = nullptr;
  mPasswords[0] = strdup(password.c_str());
  mScreen->authPasswdData = mPasswords;
  mScreen->passwordCheck = rfbCheckPasswordByList;
  mScreen->newClientHook = VncServerHooks::added;
  mScreen->kbdAddEvent = VncServerHooks::key;
  mScreen->ptrAddEvent = VncServerHooks::pointer;
  mScreen->setXCutText = VncServerHooks::cutText;
  mScreen->setTranslateFunction = VncServerHooks::translate;
  mScreen->displayHook = VncServerHooks::beforeUpdate;
  rfbInitServer(mScreen);
  if (mScreen->listenSock == RFB_INVALID_SOCKET) {
    error = "cannot listen on " + address + ":" + std::to_string(port);
    return false;
  }
  // The threaded mode: an accepting thread, and threads per viewer.
  rfbRunEventLoop(mScreen, -1, TRUE);
  mKeeper = std::thread([this] { keep(); });
  return true;
}

void VncServer::resize(std::uint8_t* frame, int width, int height)
{
  // Waits for every viewer's update in progress; the translation hook puts
  // the capture's layout back.
  rfbNewFramebuffer(mScreen, reinterpret_cast<char*>(frame), width, height, 8, 3, 4);
  mScreen->serverFormat = formatOf(mLayout);
}

void VncServer::changed(const Rect& rect)
{
  if (rect.empty()) return;
  rfbMarkRectAsModified(mScreen, rect.x, rect.y, rect.x + rect.width, rect.y + rect.height);
}

void VncServer::mail(rfbClientPtr client, std::vector<std::uint8_t> message)
{
  const std::shared_ptr<Viewer> viewer = viewerOf(client);
  if (viewer == nullptr || message.empty()) return;
  {
    std::lock_guard<std::mutex> lock(viewer->mutex);
    if (viewer->closing) return;
    viewer->waiting += message.size();
    viewer->outbox.push_back(std::move(message));
  }
  viewer->wake.notify_one();
}

void VncServer::sendMonitorsTo(rfbClientPtr client)
{
  std::vector<std::uint8_t> message;
  {
    std::lock_guard<std::mutex> lock(mMonitorsMutex);
    message = encodeMonitorList(mMonitors);
  }
  mail(client, std::move(message));
}

void VncServer::setMonitors(const std::vector<Rect>& monitors)
{
  {
    std::lock_guard<std::mutex> lock(mMonitorsMutex);
    if (monitors == mMonitors) return;
    mMonitors = monitors;
  }
  rfbClientIteratorPtr it = rfbGetClientIterator(mScreen);
  for (rfbClientPtr client = rfbClientIteratorNext(it); client != nullptr; client = rfbClientIteratorNext(it)) {
    const std::shared_ptr<Viewer> viewer = viewerOf(client);
    if (viewer != nullptr && viewer->wantsMonitors && client->state == rfbClientRec::RFB_NORMAL) sendMonitorsTo(client);
  }
  rfbReleaseClientIterator(it);
}

void VncServer::sendCutText(const std::string& latin1)
{
  std::vector<std::uint8_t> message(8 + latin1.size(), 0);
  message[0] = rfbServerCutText;
  const auto length = static_cast<std::uint32_t>(latin1.size());
  for (int i = 0; i < 4; ++i) message[4 + i] = static_cast<std::uint8_t>(length >> (24 - 8 * i));
  std::memcpy(message.data() + 8, latin1.data(), latin1.size());
  rfbClientIteratorPtr it = rfbGetClientIterator(mScreen);
  for (rfbClientPtr client = rfbClientIteratorNext(it); client != nullptr; client = rfbClientIteratorNext(it)) {
    // A viewer still in its handshake would read the text as a part of it.
    if (client->state == rfbClientRec::RFB_NORMAL) mail(client, message);
  }
  rfbReleaseClientIterator(it);
}

void VncServer::post(Inbound event)
{
  bool first = false;
  {
    std::lock_guard<std::mutex> lock(mInboxMutex);
    first = mInbox.empty();
    mInbox.push_back(std::move(event));
  }
  if (first) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = write(mWake[1], &byte, 1);
  }
}

void VncServer::deliver()
{
  char drain[64];
  while (read(mWake[0], drain, sizeof drain) > 0) {
  }
  std::vector<Inbound> events;
  {
    std::lock_guard<std::mutex> lock(mInboxMutex);
    events.swap(mInbox);
  }
  if (mEvents == nullptr) return;
  for (Inbound& event : events) {
    HeldInput& held = event.viewer->held;
    switch (event.kind) {
    case Inbound::Kind::Key:
      mEvents->key(held, event.down, event.keysym);
      break;
    case Inbound::Kind::Pointer:
      mEvents->pointer(held, event.buttonMask, event.x, event.y);
      break;
    case Inbound::Kind::CutText:
      mEvents->cutText(event.text);
      break;
    case Inbound::Kind::Gone:
      mEvents->viewerGone(held);
      break;
    }
  }
}

void VncServer::joinFinished()
{
  std::vector<pthread_t> finished;
  {
    std::lock_guard<std::mutex> lock(mInboxMutex);
    finished.swap(mFinished);
  }
  // Each is at most finishing its release of the viewer's record.
  for (pthread_t thread : finished) pthread_join(thread, nullptr);
}

void VncServer::process(long waitMicroseconds, const std::vector<int>& wakeFds)
{
  std::vector<pollfd> fds;
  fds.push_back({mWake[0], POLLIN, 0});
  for (int fd : wakeFds) fds.push_back({fd, POLLIN, 0});
  const long waitMs = waitMicroseconds <= 0 ? 0 : (waitMicroseconds + 999) / 1000;
  poll(fds.data(), fds.size(), static_cast<int>(waitMs));
  deliver();
  joinFinished();
}

int VncServer::viewerCount() const
{
  int count = 0;
  rfbClientIteratorPtr it = rfbGetClientIterator(mScreen);
  for (rfbClientPtr client = rfbClientIteratorNext(it); client != nullptr; client = rfbClientIteratorNext(it)) ++count;
  rfbReleaseClientIterator(it);
  return count;
}

void VncServer::keep()
{
  std::unique_lock<std::mutex> lock(mKeeperMutex);
  while (!mKeeperWake.wait_for(lock, kKeeperPeriod, [this] { return mKeeperStop; })) {
    lock.unlock();
    checkOutput();
    lock.lock();
  }
}

std::shared_ptr<VncServer::Viewer> VncServer::viewerOf(rfbClientPtr client)
{
  std::lock_guard<std::mutex> lock(mViewersMutex);
  const auto found = mViewers.find(client);
  return found != mViewers.end() ? found->second : nullptr;
}

std::vector<std::shared_ptr<VncServer::Viewer>> VncServer::viewers()
{
  std::vector<std::shared_ptr<Viewer>> all;
  std::lock_guard<std::mutex> lock(mViewersMutex);
  for (const auto& [client, viewer] : mViewers) all.push_back(viewer);
  return all;
}

void VncServer::checkOutput()
{
  const auto now = std::chrono::steady_clock::now();
  for (const std::shared_ptr<Viewer>& viewer : viewers()) {
    if (viewer->dropped) continue;
    if (unreadOutput(*viewer) <= kUnreadOutputLimit) {
      viewer->over = false;
      continue;
    }
    if (!viewer->over) {
      viewer->over = true;
      viewer->overSince = now;
      continue;
    }
    if (now - viewer->overSince < kUnreadOutputGrace) continue;
    viewer->dropped = true;
    std::fprintf(stderr, "nrvvncserver: dropped a viewer that left more than %zu bytes unread for %lld ms\n",
                 kUnreadOutputLimit, static_cast<long long>(kUnreadOutputGrace.count()));
    std::fflush(stderr);
    drop(*viewer);
  }
}

}  // namespace nvnc
