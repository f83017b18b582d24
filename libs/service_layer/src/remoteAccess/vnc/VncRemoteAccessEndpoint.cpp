#include "remoteAccess/vnc/VncRemoteAccessEndpoint.h"

#include "delegate/bind_w_args.h"
#include "log/FullLog.h"
#include "network/NetworkConnectionService.h"
#include "remoteAccess/vnc/VncKeyExchangeGuard.h"
#include "remote_control/KeyboardAction.h"
#include "service/ServiceRepository.h"
#include "threading/Post.h"
#include "threading/ThreadObj.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include "remoteAccess/vnc/VncClientLibrary.h"

#include <rfb/rfbclient.h>
#include <turbojpeg.h>

#include <algorithm>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <type_traits>

namespace service {

static_assert(std::is_same_v<rfbBool, std::int8_t>, "the saved allocator's result type");
namespace {

const VncClientLibrary& vncClient() { return VncClientLibrary::instance(); }

constexpr const char* kVncRemoteAccessEndpointSource = "libs/service_layer/src/remoteAccess/vnc/VncRemoteAccessEndpoint";
constexpr const char* kThreadName = "VncRemoteAccessEndpoint";
// RFB buttons 4 and 5 are one wheel step up and down.
constexpr int kWheelUpMask = 8;
constexpr int kWheelDownMask = 16;
// Monitor edges beyond this are cut to it (see updateGeometry).
constexpr std::int32_t kMonitorEdgeLimit = 1 << 24;

std::atomic<unsigned> gNetworkTimeoutSeconds{VncRemoteAccessEndpoint::cNetworkTimeoutSeconds};
std::atomic<std::uint64_t> gMaxFramebufferPixels{VncRemoteAccessEndpoint::cMaxFramebufferPixels};

// The tag under which a client record carries its endpoint.
char gEndpointTag;

using Call = SmartPtr<hx::delegate::Foo_w_ArgsBase>;

// libvncclient's own lines go to the log at verbose level instead of standard
// error; they never carry the password.
void libraryLog(const char* format, ...)
{
  if (!hx::FullLog::isLevelEnabled(hx::LogVerbose)) return;
  char line[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  std::string text(line);
  while (!text.empty() && text.back() == '\n') text.pop_back();
  hx::FullLog(hx::LogVerbose, kVncRemoteAccessEndpointSource, __LINE__).stream() << "libvncclient: " << text;
}

void prepareLibrary()
{
  // Without the library there is nothing to prepare: every attempt fails
  // at its client record (getRfbClientAndSetMethods).
  if (!vncClient().loaded()) return;
  static std::once_flag once;
  std::call_once(once, [] {
    *vncClient().clientLog = &libraryLog;
    *vncClient().clientErr = &libraryLog;
  });
  // libvncclient writes with write(): a server that has gone (or reset the
  // connection) would end the whole program with SIGPIPE on the next input
  // or update request. The write fails with EPIPE instead, which ends the
  // connection. A handler the program installed stays.
  struct sigaction current {};
  if (::sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGPIPE, &ignore, nullptr);
  }
  registerMonitorListExtension();
}

}  // namespace

// The C hooks of libvncclient; each finds its endpoint from the record.
struct VncRemoteAccessEndpoint::Hooks {
  static VncRemoteAccessEndpoint* endpointOf(rfbClient* client)
  {
    return static_cast<VncRemoteAccessEndpoint*>(vncClient().getClientData(client, &gEndpointTag));
  }

  static rfbBool mallocRFBClientFrameBuffer(rfbClient* client);
  static void gotRFBClientFrameBufferUpdate(rfbClient* client, int x, int y, int w, int h)
  {
    if (VncRemoteAccessEndpoint* self = endpointOf(client)) self->paintUpdate(x, y, w, h);
  }
  static void gotRFBXCutText(rfbClient* client, const char* text, int length)
  {
    VncRemoteAccessEndpoint* self = endpointOf(client);
    if (self == nullptr || text == nullptr || length < 0) return;
    std::lock_guard<std::mutex> lock(self->mStateLock);
    self->mRemoteClipboard.assign(text, static_cast<std::size_t>(length));
  }
  static rfbBool handleRFBCursorPos(rfbClient* client, int x, int y)
  {
    if (VncRemoteAccessEndpoint* self = endpointOf(client)) {
      self->mCursor.mPos = hx::Point(x, y);
      self->mCursor.mShape = remote_control::NR_ARROW;
      self->mouseEvent(self->mCursor);
    }
    return TRUE;
  }
  // The library frees what it gets, but not an empty one (it refuses that
  // and returns at once), so no password is no copy. The authentication
  // consumes the password: the endpoint keeps none once it is handed over.
  // An attempt that fails before it gets here leaves the password to the
  // next attempt, which may be one whose URL set it.
  static char* getServerPassword(rfbClient* client)
  {
    VncRemoteAccessEndpoint* self = endpointOf(client);
    if (self == nullptr || self->mServerPassword.empty()) return nullptr;
    char* handed = strdup(self->mServerPassword.c_str());
    self->forgetPassword();
    return handed;
  }
};

rfbBool VncRemoteAccessEndpoint::Hooks::mallocRFBClientFrameBuffer(rfbClient* client)
{
  VncRemoteAccessEndpoint* self = endpointOf(client);
  if (self == nullptr || client->width <= 0 || client->height <= 0) return FALSE;
  const std::uint64_t pixels = std::uint64_t(client->width) * std::uint64_t(client->height);
  if (pixels > gMaxFramebufferPixels.load(std::memory_order_relaxed)) {
    HX_LOG(hx::LogProfile) << "refused a framebuffer of " << client->width << " x " << client->height << " pixels";
    return FALSE;
  }
  if (!self->mSavedAllocator(client)) {
    self->mFrameBuffer = nullptr;
    return FALSE;
  }
  self->mFrameBuffer = client->frameBuffer;
  const int width = client->width;
  const int height = client->height;
  self->initImageAndPainter(width, height);
  // The geometry is the owner thread's: a size change on the message
  // thread reaches it as a queued call.
  if (self->isOwnerThread())
    self->updateGeometry(width, height);
  else
    self->mNewSizeToOwner(width, height);
  return TRUE;
}

void VncRemoteAccessEndpoint::setNetworkTimeoutSeconds(unsigned seconds)
{
  gNetworkTimeoutSeconds = seconds == 0 ? cNetworkTimeoutSeconds : seconds;
}

void VncRemoteAccessEndpoint::setMaxFramebufferPixels(std::uint64_t pixels)
{
  gMaxFramebufferPixels = pixels == 0 || pixels > cMaxFramebufferPixels ? cMaxFramebufferPixels : pixels;
}

VncRemoteAccessEndpoint::VncRemoteAccessEndpoint(ServiceRepository& repository)
    : mRepository(&repository), mOwner(std::this_thread::get_id())
{
  prepareLibrary();
  onCreationDone();
  mNewSizeToOwner.connect(this, &VncRemoteAccessEndpoint::onNewFramebufferSize, getThreadInfo());
  mMonitorListToOwner.connect(this, &VncRemoteAccessEndpoint::gotRFBMonitorList, getThreadInfo());
  mSuccessToOwner.connect(this, &VncRemoteAccessEndpoint::onSuc, getThreadInfo());
  mFailureToOwner.connect(this, &VncRemoteAccessEndpoint::onFail, getThreadInfo());
  mLocalPortToOwner.connect(this, &VncRemoteAccessEndpoint::onLocalPortForwarding, getThreadInfo());
}

VncRemoteAccessEndpoint::~VncRemoteAccessEndpoint() { onShutdownBegin(); }

void VncRemoteAccessEndpoint::onCreationDone()
{
  mPainter.reset();
  mThread.reset();
  forgetPassword();
  mMonitorList.clear();
  mConnected = false;
}

void VncRemoteAccessEndpoint::onShutdownBegin()
{
  disconnectAll();
  endMessageThread();
  {
    std::lock_guard<std::mutex> lock(mSendLock);
    releaseClient_locked();
  }
  {
    std::lock_guard<std::mutex> lock(mStateLock);
    mPainter.reset();
    mImage.reset();
  }
  mMonitorList.clear();
  // A password that no authentication took (a server that asked none, an
  // attempt that failed before) is not left in freed memory.
  forgetPassword();
  hx::delegate::CallBack::disconnect_all();
}

bool VncRemoteAccessEndpoint::isOwnerThread() const { return std::this_thread::get_id() == mOwner; }

boost::shared_ptr<QImage> VncRemoteAccessEndpoint::image() const
{
  std::lock_guard<std::mutex> lock(mStateLock);
  return mImage;
}

void VncRemoteAccessEndpoint::connectAppsharing(const sl::Url& url, const sl::Url&) { connect(url); }

void VncRemoteAccessEndpoint::disconnectAll()
{
  disconnect();
  mCurrentUrl = sl::Url();
}

void VncRemoteAccessEndpoint::forgetPassword()
{
  std::fill(mServerPassword.begin(), mServerPassword.end(), '\0');
  mServerPassword.clear();
}

void VncRemoteAccessEndpoint::connect(const sl::Url& url)
{
  if (url.equals(mCurrentUrl)) return;
  mServerPassword = url.getPassphrase();
  mCurrentUrl = url;
  const auto success = mSuccessToOwner;
  const auto failure = mFailureToOwner;
  connect(url, [success] { success(); }, [failure](hx::ErrorID error) { failure(error); });
}

void VncRemoteAccessEndpoint::connect(const sl::Url& url, const OnSuccess& onSuccess, const OnFailure& onFailure)
{
  if (mConnected) disconnect();
  startThreadAndResetMouseStates();
  const auto ready = mLocalPortToOwner;
  createTunnelViaLocalPortForwarding(
      url, [ready, onSuccess, onFailure](const sl::Url& local) { ready(local, onSuccess, onFailure); }, onFailure);
}

void VncRemoteAccessEndpoint::startThreadAndResetMouseStates()
{
  endMessageThread();
  mThread = std::make_unique<hx::threading::ThreadObj>(kThreadName, false, true);
  mThread->Start();
  mButtonMask = 0;
}

void VncRemoteAccessEndpoint::endMessageThread()
{
  if (!mThread) return;
  mThread->FinishThread();
  mThread.reset();
}

void VncRemoteAccessEndpoint::createTunnelViaLocalPortForwarding(const sl::Url& url, const OnLocalUrl& onListening,
                                                                 const OnFailure& onFailure)
{
  const SmartPtr<NetworkConnectionService> network = mRepository->instance<NetworkConnectionService>();
  if (!network) {
    // Without the server connection no port can be forwarded; the attempt
    // fails later, as every other failure does.
    if (onFailure) hx::threading::post2current(Call(hx::delegate::bind_w_args(onFailure, hx::sl_NotConnectedToServer)));
    return;
  }
  network->addLocalPortForwarding(url, onListening, onFailure);
}

void VncRemoteAccessEndpoint::onLocalPortForwarding(const sl::Url& local, const OnSuccess& onSuccess,
                                                    const OnFailure& onFailure)
{
  // A forwarding of an earlier attempt may arrive while a later one is
  // connected: that connection ends before its record is replaced.
  if (mConnected) {
    disconnect();
    startThreadAndResetMouseStates();
  }
  getRfbClientAndSetMethods();
  connectToVncServer(local, onSuccess, onFailure);
}

void VncRemoteAccessEndpoint::getRfbClientAndSetMethods()
{
  std::lock_guard<std::mutex> lock(mSendLock);
  releaseClient_locked();
  // A server's Apple authentication runs through the key exchange guard; a
  // library without the entry points it forwards to refuses that type only.
  static const bool guarded = VncKeyExchangeGuard::active();
  if (!guarded) HX_LOG(hx::LogProfile) << "the VNC key exchange of libvncclient was not found";
  // No library, no record: the connection attempt fails as one the library
  // refuses (the reason is in the log once).
  if (!vncClient().loaded()) return;
  // A fresh record per attempt: the library frees the record of a failed
  // handshake and of every clean-up.
  rfbClient* client = vncClient().getClient(8, 3, 4);
  mSavedAllocator = client->MallocFrameBuffer;
  client->MallocFrameBuffer = &Hooks::mallocRFBClientFrameBuffer;
  client->GotFrameBufferUpdate = &Hooks::gotRFBClientFrameBufferUpdate;
  client->GotXCutText = &Hooks::gotRFBXCutText;
  client->HandleCursorPos = &Hooks::handleRFBCursorPos;
  client->GetPassword = &Hooks::getServerPassword;
  client->canHandleNewFBSize = TRUE;
  client->connectTimeout = gNetworkTimeoutSeconds;
  client->readTimeout = gNetworkTimeoutSeconds;
  vncClient().setClientData(client, &gEndpointTag, this);
  attachMonitorListReceiver(client, this);
  mClient = client;
  mMonitorListRequested = false;
}

std::string VncRemoteAccessEndpoint::serverIPAndPortFrom(const sl::Url& url)
{
  return url.getServer() + ":" + url.getPort();
}

bool VncRemoteAccessEndpoint::initRfbClientWithUrl(const sl::Url& local)
{
  char address[100] = {};
  const std::string text = serverIPAndPortFrom(local);
  // A longer address than the field takes is no address of the server
  // connection's: refused rather than cut.
  if (text.size() >= sizeof address) return false;
  std::memcpy(address, text.data(), text.size());
  char program[] = "norvale";
  char* argv[] = {program, address, nullptr};
  int argc = 2;
  int width = 0;
  int height = 0;
  {
    std::lock_guard<std::mutex> lock(mSendLock);
    if (mClient == nullptr) return false;
    const bool initialised = vncClient().initClient(mClient, &argc, argv) != FALSE;
    if (!initialised) {
      // The library has released the record, but not the framebuffer.
      mClient = nullptr;
      std::free(mFrameBuffer);
      mFrameBuffer = nullptr;
      return false;
    }
    width = mClient->width;
    height = mClient->height;
  }
  updateGeometry(width, height);
  return true;
}

void VncRemoteAccessEndpoint::connectToVncServer(const sl::Url& local, const OnSuccess& onSuccess,
                                                 const OnFailure& onFailure)
{
  if (!initRfbClientWithUrl(local)) {
    hx::threading::post2current(Call(hx::delegate::bind_w_args(onFailure, hx::sl_InvalidServerAddress)));
    return;
  }
  mConnected = true;
  if (mThread)
    mThread->post(Call(hx::delegate::bind_w_args(this, &VncRemoteAccessEndpoint::startVncMessageHandling, onFailure,
                                                 nullptr, nullptr)));
  {
    std::lock_guard<std::mutex> lock(mSendLock);
    if (mClient != nullptr && serverAnnouncesMonitorList(mClient)) {
      mMonitorListRequested = true;
      SendMonitorListRequest(mClient);
    }
  }
  hx::threading::post2current(Call(hx::delegate::bind_w_args(onSuccess)));
}

void VncRemoteAccessEndpoint::startVncMessageHandling(const OnFailure& onFailure)
{
  hx::ErrorID error = hx::NoError;
  hx::threading::ThreadObj* self = hx::threading::ThreadObj::currentThreadObj();
  // Only this loop releases the record while it runs.
  rfbClient* client = mClient;
  while (mConnected && client != nullptr) {
    // Data the library has already buffered is handled without a wait.
    const int ready = client->buffered > 0 ? 1 : vncClient().waitForMessage(client, cMessageWaitMicroseconds);
    if (ready < 0) {
      error = hx::sl_TimeOut;
      break;
    }
    if (ready > 0) {
      std::lock_guard<std::mutex> lock(mSendLock);
      if (!vncClient().handleServerMessage(client)) {
        error = hx::sl_ConnectionClosed;
        break;
      }
      // A server announces the request in an update, which usually comes
      // after the handshake: the request goes out once it is announced.
      if (!mMonitorListRequested && serverAnnouncesMonitorList(client)) {
        mMonitorListRequested = true;
        SendMonitorListRequest(client);
      }
    }
    if (self != nullptr && self->receivedFinish()) {
      error = hx::sl_DisconnectByUser;
      break;
    }
  }
  hx::merge(&error, hx::sl_DisconnectByUser);
  {
    std::lock_guard<std::mutex> lock(mSendLock);
    releaseClient_locked();
  }
  if (onFailure) onFailure(error);
}

void VncRemoteAccessEndpoint::releaseClient_locked()
{
  if (mClient == nullptr) return;
  mClient->frameBuffer = nullptr;
  // The library's clean-up leaves its JPEG decoder behind.
  if (mClient->tjhnd != nullptr) {
    tjDestroy(mClient->tjhnd);
    mClient->tjhnd = nullptr;
  }
  std::free(mFrameBuffer);
  mFrameBuffer = nullptr;
  vncClient().clientCleanup(mClient);
  mClient = nullptr;
}

void VncRemoteAccessEndpoint::disconnect()
{
  if (!mConnected) return;
  mConnected = false;
  endMessageThread();
}

void VncRemoteAccessEndpoint::onSuc()
{
  if (hx::FullLog::isLevelEnabled(hx::LogProfile))
    hx::FullLog(hx::LogProfile, kVncRemoteAccessEndpointSource, 581).stream()
        << "Connection to server " << mCurrentUrl.toString() << " established";
}

void VncRemoteAccessEndpoint::onFail(hx::ErrorID error)
{
  if (mConnected) {
    mConnected = false;
    endMessageThread();
  }
  if (hx::FullLog::isLevelEnabled(hx::LogProfile))
    hx::FullLog(hx::LogProfile, kVncRemoteAccessEndpointSource, 578).stream()
        << "Connection to address " << mCurrentUrl.toString() << " failed due to " << error;
}

void VncRemoteAccessEndpoint::initImageAndPainter(int width, int height)
{
  auto image = boost::shared_ptr<QImage>(new QImage(width, height, QImage::Format_RGB32));
  auto painter = std::make_unique<QPainter>(image.get());
  std::lock_guard<std::mutex> lock(mStateLock);
  mPainter.reset();
  mImage = image;
  mPainter = std::move(painter);
}

void VncRemoteAccessEndpoint::paintUpdate(int x, int y, int w, int h)
{
  rfbClient* client = mClient;
  if (client == nullptr || client->frameBuffer == nullptr || !mPainter) return;
  // Only the part inside the framebuffer is read.
  const QRect area = QRect(x, y, w, h).intersected(QRect(0, 0, client->width, client->height));
  if (area.isEmpty()) return;
  const int bytesPerPixel = client->format.bitsPerPixel / 8;
  const uchar* start = client->frameBuffer + static_cast<std::size_t>(bytesPerPixel) *
                                                 (static_cast<std::size_t>(area.x()) +
                                                  static_cast<std::size_t>(area.y()) * client->width);
  const QImage view(start, area.width(), area.height(), client->width * bytesPerPixel, QImage::Format_RGB32);
  mPainter->drawImage(area.topLeft(), view.rgbSwapped());
  surfaceChangedSignal(QRect(x, y, w, h));
}

void VncRemoteAccessEndpoint::gotRFBMonitorList2(rfbClient*, const std::vector<rfbRect>& monitors)
{
  // By value to the owner thread; dropped when the endpoint is gone.
  mMonitorListToOwner(monitors);
}

void VncRemoteAccessEndpoint::gotRFBMonitorList(std::vector<rfbRect> monitors)
{
  mMonitorList = std::move(monitors);
  const QSize size = mFramebufferSize;
  updateGeometry(size.width(), size.height());
}

void VncRemoteAccessEndpoint::onNewFramebufferSize(int width, int height) { updateGeometry(width, height); }

void VncRemoteAccessEndpoint::updateGeometry(int width, int height)
{
  mFramebufferSize = QSize(width, height);
  mMonitors.clear();
  if (!mMonitorList.empty()) {
    mMonitorRgn = QRegion();
    for (const rfbRect& entry : mMonitorList) {
      // The server's edges are cut to a range far beyond any framebuffer
      // (an RFB framebuffer is at most 65535 pixels a side) before QRect,
      // whose right edge is left + width - 1 and whose width is
      // right - left + 1 in int, and QRegion see them: at the ends of the
      // int range both overflow.
      const auto edge = [](std::int32_t value) {
        return static_cast<int>(std::clamp<std::int32_t>(value, -kMonitorEdgeLimit, kMonitorEdgeLimit));
      };
      const int left = edge(entry.left);
      const int top = edge(entry.top);
      int w = edge(entry.right) - left;
      int h = edge(entry.bottom) - top;
      if (w <= 0 || h <= 0) w = h = 0;
      const QRect monitor(left, top, w, h);
      mMonitors.push_back(monitor);
      if (!monitor.isEmpty()) mMonitorRgn += monitor;
    }
    mVirtualScreen = mMonitorRgn.boundingRect();
  } else {
    const QRect whole(0, 0, width, height);
    mVirtualScreen = whole;
    mMonitorRgn = QRegion(whole);
    mMonitors.push_back(whole);
  }
  geometryChangedSignal();
}

void VncRemoteAccessEndpoint::sendPointer(const hx::Point& pos, int mask)
{
  std::lock_guard<std::mutex> lock(mSendLock);
  if (!mConnected || mClient == nullptr) return;
  vncClient().sendPointerEvent(mClient, std::max(0, pos.x), std::max(0, pos.y), mask);
}

void VncRemoteAccessEndpoint::controlKeyboard(const remote_control::KeyboardAction& action)
{
  std::lock_guard<std::mutex> lock(mSendLock);
  if (!mConnected || mClient == nullptr) return;
  vncClient().sendKeyEvent(mClient, action.mX11, action.mPressed ? TRUE : FALSE);
}

void VncRemoteAccessEndpoint::controlMouse(const remote_control::MouseAction& action)
{
  mLastMouse = action;
  if (action.mWheel > 0) sendPointer(action.mPos, kWheelUpMask);
  if (action.mWheel < 0) sendPointer(action.mPos, kWheelDownMask);
  const std::uint32_t modifiers = static_cast<std::uint32_t>(action.mModifiers);
  mButtonMask = (mButtonMask | ((modifiers >> 4) & 0xF)) & ~(modifiers & 0xF);
  sendPointer(action.mPos, static_cast<int>(mButtonMask));
}

void VncRemoteAccessEndpoint::flushState() { sendPointer(mLastMouse.mPos, 0); }

std::string VncRemoteAccessEndpoint::currentLocalClipboard() const
{
  if (qGuiApp == nullptr) return std::string();
  const QByteArray bytes = QGuiApplication::clipboard()->text(QClipboard::Clipboard).toLatin1();
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

void VncRemoteAccessEndpoint::snapshotLocalClipboard() { mLocalSnapshot = currentLocalClipboard(); }

void VncRemoteAccessEndpoint::snapshotRemoteClipboard()
{
  std::lock_guard<std::mutex> lock(mStateLock);
  mRemoteSnapshot = mRemoteClipboard;
}

bool VncRemoteAccessEndpoint::hasLocalClipboardChanged() { return currentLocalClipboard() != mLocalSnapshot; }

bool VncRemoteAccessEndpoint::hasRemoteClipboardChanged()
{
  std::lock_guard<std::mutex> lock(mStateLock);
  return mRemoteClipboard != mRemoteSnapshot;
}

void VncRemoteAccessEndpoint::offerLocalClipboardRemote()
{
  std::string text = currentLocalClipboard();
  std::lock_guard<std::mutex> lock(mSendLock);
  if (!mConnected || mClient == nullptr) return;
  vncClient().sendClientCutText(mClient, text.data(), static_cast<int>(text.size()));
}

void VncRemoteAccessEndpoint::offerRemoteClipboardLocal()
{
  if (qGuiApp == nullptr) return;
  std::string text;
  {
    std::lock_guard<std::mutex> lock(mStateLock);
    text = mRemoteClipboard;
  }
  QGuiApplication::clipboard()->setText(QString::fromLatin1(text.c_str()), QClipboard::Clipboard);
}

}  // namespace service
