#include "vnc/VncServer.h"

#include "vnc/MonitorListMessage.h"
#include "vnc/SupportedMessages.h"
#include "x11/InputInjector.h"
#include "x11/ScreenCapture.h"

#include <rfb/rfb.h>

#include <arpa/inet.h>
#include <sys/select.h>

#include <cstring>

// For every new connection libvncserver waits up to 100 ms for the first
// bytes of a WebSocket handshake before it sends the RFB greeting, so each
// viewer (which speaks only after the greeting) waited that long. The helper
// serves plain RFB only. The library reaches this check through its
// exported name, so the helper's definition takes its place and the
// greeting goes out at once.
rfbBool webSocketsCheck(rfbClientPtr) { return TRUE; }

namespace nvnc {

namespace {

extern rfbProtocolExtension gMonitorListExtension;

// What the server keeps per viewer.
struct Viewer {
  HeldInput held;
  // The viewer has asked for the monitor list (client message 12): only
  // such a viewer understands server message 5, and it gets every later
  // list unasked.
  bool wantsMonitors = false;
};

// libvncserver's log lines would go to standard error, which carries only
// the readiness line and the helper's own errors.
void quiet(const char*, ...) {}

VncServer* serverOf(rfbClientPtr client) { return static_cast<VncServer*>(client->screen->screenData); }
Viewer* viewerOf(rfbClientPtr client) { return static_cast<Viewer*>(client->clientData); }

}  // namespace

// The C callbacks of libvncserver, with access to the server's fields.
struct VncServerHooks {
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
    Viewer* viewer = viewerOf(client);
    if (viewer == nullptr) return;
    VncServer* server = serverOf(client);
    if (server->mEvents != nullptr) server->mEvents->viewerGone(viewer->held);
    delete viewer;
    client->clientData = nullptr;
  }

  static enum rfbNewClientAction added(rfbClientPtr client)
  {
    client->clientData = new Viewer();
    client->clientGoneHook = gone;
    return RFB_CLIENT_ACCEPT;
  }

  static void key(rfbBool down, rfbKeySym keysym, rfbClientPtr client)
  {
    Viewer* viewer = viewerOf(client);
    VncServer* server = serverOf(client);
    if (viewer != nullptr && server->mEvents != nullptr) server->mEvents->key(viewer->held, down != FALSE, keysym);
  }

  static void pointer(int buttonMask, int x, int y, rfbClientPtr client)
  {
    Viewer* viewer = viewerOf(client);
    VncServer* server = serverOf(client);
    if (viewer != nullptr && server->mEvents != nullptr) server->mEvents->pointer(viewer->held, buttonMask, x, y);
  }

  static void cutText(char* text, int length, rfbClientPtr client)
  {
    VncServer* server = serverOf(client);
    if (server->mEvents != nullptr && text != nullptr && length >= 0) {
      server->mEvents->cutText(std::string(text, static_cast<std::size_t>(length)));
    }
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
      if (Viewer* viewer = viewerOf(client)) viewer->wantsMonitors = true;
      serverOf(client)->sendMonitorsTo(client);
      return TRUE;
    }
    return FALSE;
  }

  // Called before every framebuffer update, ahead of its composition.
  // libvncserver's own SupportedMessages pseudo-rectangle (sent once per
  // SetEncodings that asks for it) lacks message 12, so a viewer would
  // never learn it may ask for the list: the helper sends its own set, as
  // an update of that one rectangle, and the library's stays unsent. This
  // runs on the thread that writes the update, inside whatever lock the
  // library holds for it, so it takes none of its own.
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

void setLayout(rfbScreenInfoPtr screen, const PixelLayout& layout)
{
  rfbPixelFormat& format = screen->serverFormat;
  format.bitsPerPixel = 32;
  format.depth = 24;
  format.trueColour = TRUE;
  format.bigEndian = layout.bigEndian ? TRUE : FALSE;
  format.redMax = format.greenMax = format.blueMax = 255;
  format.redShift = static_cast<uint8_t>(layout.redShift);
  format.greenShift = static_cast<uint8_t>(layout.greenShift);
  format.blueShift = static_cast<uint8_t>(layout.blueShift);
}

}  // namespace

VncServer::VncServer() = default;

VncServer::~VncServer()
{
  if (mScreen != nullptr) {
    rfbShutdownServer(mScreen, TRUE);
    // The viewers' records go with the shutdown; their hooks must not reach
    // the helper's parts any more.
    mEvents = nullptr;
    rfbScreenCleanup(mScreen);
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
  char name[] = "nrvvncserver";
  char* argv[] = {name, nullptr};
  int argc = 1;
  mScreen = rfbGetScreen(&argc, argv, width, height, 8, 3, 4);
  if (mScreen == nullptr) {
    error = "cannot make the VNC screen";
    return false;
  }
  mEvents = events;
  setLayout(mScreen, layout);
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
  mScreen->deferUpdateTime = 0;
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
  mScreen->displayHook = VncServerHooks::beforeUpdate;
  rfbInitServer(mScreen);
  if (mScreen->listenSock == RFB_INVALID_SOCKET) {
    error = "cannot listen on " + address + ":" + std::to_string(port);
    return false;
  }
  return true;
}

void VncServer::resize(std::uint8_t* frame, int width, int height)
{
  const PixelLayout layout{mScreen->serverFormat.redShift, mScreen->serverFormat.greenShift,
                           mScreen->serverFormat.blueShift, mScreen->serverFormat.bigEndian != FALSE};
  rfbNewFramebuffer(mScreen, reinterpret_cast<char*>(frame), width, height, 8, 3, 4);
  // A new framebuffer falls back to the library's own pixel layout; the
  // capture's layout is put back and every viewer's translation follows it.
  setLayout(mScreen, layout);
  rfbClientIteratorPtr it = rfbGetClientIterator(mScreen);
  for (rfbClientPtr client = rfbClientIteratorNext(it); client != nullptr; client = rfbClientIteratorNext(it)) {
    rfbSetTranslateFunction(client);
  }
  rfbReleaseClientIterator(it);
}

void VncServer::changed(const Rect& rect)
{
  if (rect.empty()) return;
  rfbMarkRectAsModified(mScreen, rect.x, rect.y, rect.x + rect.width, rect.y + rect.height);
}

void VncServer::sendMonitorsTo(rfbClientPtr client)
{
  const std::vector<std::uint8_t> message = encodeMonitorList(mMonitors);
  // The framebuffer updates go out under the same lock: the list never
  // lands inside one of them.
  LOCK(client->sendMutex);
  const int written = rfbWriteExact(client, reinterpret_cast<const char*>(message.data()), static_cast<int>(message.size()));
  UNLOCK(client->sendMutex);
  if (written < 0) rfbCloseClient(client);
}

void VncServer::setMonitors(const std::vector<Rect>& monitors)
{
  if (monitors == mMonitors) return;
  mMonitors = monitors;
  rfbClientIteratorPtr it = rfbGetClientIterator(mScreen);
  for (rfbClientPtr client = rfbClientIteratorNext(it); client != nullptr; client = rfbClientIteratorNext(it)) {
    const Viewer* viewer = viewerOf(client);
    if (viewer != nullptr && viewer->wantsMonitors && client->sock != RFB_INVALID_SOCKET) sendMonitorsTo(client);
  }
  rfbReleaseClientIterator(it);
}

void VncServer::sendCutText(const std::string& latin1)
{
  rfbSendServerCutText(mScreen, const_cast<char*>(latin1.data()), static_cast<int>(latin1.size()));
}

void VncServer::process(long waitMicroseconds, const std::vector<int>& wakeFds)
{
  // The helper's own descriptors join libvncserver's select, so that input,
  // X events and signals end its wait at once.
  for (int fd : wakeFds) {
    FD_SET(fd, &mScreen->allFds);
    if (fd > mScreen->maxFd) mScreen->maxFd = fd;
  }
  rfbProcessEvents(mScreen, waitMicroseconds);
  for (int fd : wakeFds) FD_CLR(fd, &mScreen->allFds);
}

int VncServer::viewerCount() const
{
  int count = 0;
  rfbClientIteratorPtr it = rfbGetClientIterator(mScreen);
  for (rfbClientPtr client = rfbClientIteratorNext(it); client != nullptr; client = rfbClientIteratorNext(it)) ++count;
  rfbReleaseClientIterator(it);
  return count;
}

}  // namespace nvnc
