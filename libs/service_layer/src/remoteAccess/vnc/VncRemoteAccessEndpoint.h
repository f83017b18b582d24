#pragma once
// service::VncRemoteAccessEndpoint: the viewer endpoint of a remote screen
// served over VNC. It never opens the server's address itself: the server
// connection ("NetworkConnectionService") forwards a local port to the VNC
// URL, libvncclient connects there (the URL's passphrase is the VNC
// password), and a thread of its own, "VncRemoteAccessEndpoint", runs the
// message loop and paints every framebuffer update into one persistent
// image. The remote monitor layout comes with the monitor-list extension;
// without a list the framebuffer is one monitor. Keyboard and mouse actions
// become RFB key and pointer events; clipboard text travels as Latin-1 cut
// text.
//
// Results of a connection attempt reach onSuc/onFail on the owner thread;
// every failure only cleans up and logs, image and geometry stay until the
// next connection replaces them. The URL of the last connect is kept until
// disconnectAll, so the same URL is not connected twice. The password is
// held from connect until an authentication takes it; a handshake that
// fails before that leaves it to the next attempt.
//
// Limits: a framebuffer of more than cMaxFramebufferPixels (or the lower
// limit set by setMaxFramebufferPixels) is refused (the connection fails);
// a handshake or a message that stalls longer than the
// network time-out fails the connection. The first endpoint sets SIGPIPE to
// be ignored (unless the program handles it already): a write to a server
// that has gone fails and ends the connection instead of the program.
//
// Thread rule: the interface's operations run on the owner thread (the
// thread that constructed the endpoint, the Qt main thread for the
// clipboard). One writer at a time on the connection: input and cut text
// from the owner thread and the message handling of the message thread take
// the same lock. Geometry is owner-thread only; the image pointer and the
// remote clipboard text are guarded by a lock. Signals emitted on the
// message thread reach receivers on their own threads.
#include "ErrorID.h"
#include "remoteAccess/IRemoteAccessEndpoint.h"
#include "remoteAccess/vnc/MonitorListMessage.h"
#include "transport/Url.h"

#include <QSize>

#include <boost/function.hpp>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

class QPainter;
struct _rfbClient;

namespace hx::threading {
class ThreadObj;
}

namespace service {

class ServiceRepository;

class VncRemoteAccessEndpoint : public IRemoteAccessEndpoint,
                                public hx::delegate::CallBack,
                                private MonitorListReceiver {
public:
  using OnSuccess = boost::function<void()>;
  using OnFailure = boost::function<void(hx::ErrorID)>;
  using OnLocalUrl = boost::function<void(const sl::Url&)>;

  // The bitmap limit of the program: larger framebuffers are refused.
  static constexpr std::uint64_t cMaxFramebufferPixels = std::uint64_t{1} << 27;
  // How long a connect, a handshake step or a started message may stall.
  static constexpr unsigned cNetworkTimeoutSeconds = 15;
  // The message loop's wait for server data, in microseconds.
  static constexpr unsigned cMessageWaitMicroseconds = 500;

  // The process-wide time-out of later connections (tests shorten it); 0
  // gives the default.
  static void setNetworkTimeoutSeconds(unsigned seconds);
  // The process-wide framebuffer limit in pixels of later allocations (a
  // fuzz target lowers it, so that an input's huge geometry is refused
  // rather than allocated); 0, or more than cMaxFramebufferPixels, gives
  // cMaxFramebufferPixels.
  static void setMaxFramebufferPixels(std::uint64_t pixels);

  explicit VncRemoteAccessEndpoint(ServiceRepository& repository);
  ~VncRemoteAccessEndpoint() override;

  void onCreationDone();
  // Disconnects, ends the message thread and drops every delegate bound to
  // the endpoint.
  void onShutdownBegin();

  // Starts a connection to a VNC URL (nothing when it equals the current
  // URL); the outcome goes to onSuc or onFail.
  virtual void connect(const sl::Url& url);
  // Ends a running connection and waits for the message thread; nothing
  // when not connected.
  virtual void disconnect();
  void connect(const sl::Url& url, const OnSuccess& onSuccess, const OnFailure& onFailure);
  void onSuc();
  void onFail(hx::ErrorID error);

  const std::vector<QRect>& monitors() const override { return mMonitors; }
  const QRect& virtualScreen() const override { return mVirtualScreen; }
  const QRegion& monitorRgn() const override { return mMonitorRgn; }
  boost::shared_ptr<QImage> image() const override;

  void connectAppsharing(const sl::Url& url, const sl::Url& second) override;
  void connectClipboard(const sl::Url&) override {}
  void connectPointerMouse(const sl::Url&) override {}
  void disconnectAll() override;

  void controlKeyboard(const remote_control::KeyboardAction& action) override;
  void controlMouse(const remote_control::MouseAction& action) override;
  void pointerMouse(const remote_control::MouseAction&) override {}
  void flushState() override;

  bool isRecordable() const override { return false; }
  bool isRecording() const override { return false; }
  bool isPause() const override { return false; }
  void startRecording(const std::string&, const std::string&) override {}
  void pauseRecording() override {}
  void resumeRecording() override {}
  void stopRecording() override {}
  std::uint32_t getRecordingDurationMs() const override { return 0; }
  std::uint64_t getRecordingSizeBytes() const override { return 0; }

  void snapshotLocalClipboard() override;
  void snapshotRemoteClipboard() override;
  bool hasLocalClipboardChanged() override;
  bool hasRemoteClipboardChanged() override;
  void offerLocalClipboardRemote() override;
  void offerRemoteClipboardLocal() override;

  // The system clipboard's text as Latin-1 bytes ("?" for other
  // characters); empty without an application object.
  std::string currentLocalClipboard() const;

private:
  struct Hooks;

  void startThreadAndResetMouseStates();
  void createTunnelViaLocalPortForwarding(const sl::Url& url, const OnLocalUrl& onListening,
                                          const OnFailure& onFailure);
  void onLocalPortForwarding(const sl::Url& local, const OnSuccess& onSuccess, const OnFailure& onFailure);
  void getRfbClientAndSetMethods();
  void connectToVncServer(const sl::Url& local, const OnSuccess& onSuccess, const OnFailure& onFailure);
  bool initRfbClientWithUrl(const sl::Url& local);
  static std::string serverIPAndPortFrom(const sl::Url& url);
  void startVncMessageHandling(const OnFailure& onFailure);
  // Frees the framebuffer and the connection's record; the caller holds the
  // write lock.
  void releaseClient_locked();
  void endMessageThread();
  void forgetPassword();

  void gotRFBMonitorList2(_rfbClient* client, const std::vector<rfbRect>& monitors) override;
  void gotRFBMonitorList(std::vector<rfbRect> monitors);
  void onNewFramebufferSize(int width, int height);
  void updateGeometry(int width, int height);
  void initImageAndPainter(int width, int height);
  void paintUpdate(int x, int y, int w, int h);
  void sendPointer(const hx::Point& pos, int mask);
  bool isOwnerThread() const;

  ServiceRepository* mRepository;
  const std::thread::id mOwner;
  sl::Url mCurrentUrl;
  std::string mServerPassword;
  std::unique_ptr<hx::threading::ThreadObj> mThread;
  std::atomic<bool> mConnected{false};

  // Every write to the connection, and the record's life, under this lock.
  std::mutex mSendLock;
  _rfbClient* mClient = nullptr;
  // The current framebuffer memory, freed by the endpoint.
  void* mFrameBuffer = nullptr;
  // The library's own allocator, which the endpoint's calls.
  std::int8_t (*mSavedAllocator)(_rfbClient*) = nullptr;
  bool mMonitorListRequested = false;

  // Owner thread only.
  std::vector<rfbRect> mMonitorList;
  std::vector<QRect> mMonitors;
  QRect mVirtualScreen;
  QRegion mMonitorRgn;
  // The framebuffer size of the last geometry, for a list without entries.
  QSize mFramebufferSize;

  // The image pointer is swapped under mStateLock; the painter belongs to
  // whoever paints (the message thread once the loop runs).
  mutable std::mutex mStateLock;
  boost::shared_ptr<QImage> mImage;
  std::unique_ptr<QPainter> mPainter;
  std::string mRemoteClipboard;

  remote_control::MouseAction mLastMouse;
  std::uint32_t mButtonMask = 0;
  remote_control::MouseAction mCursor;
  std::string mRemoteSnapshot;
  std::string mLocalSnapshot;
  // The calls that reach the owner thread from the message thread and the
  // forwarding, kept for the endpoint's life rather than bound per call:
  // the last disconnect_all() then cuts the calls still queued, which the
  // emptied set of a one-off binding no longer reaches (they would run on a
  // freed endpoint).
  hx::delegate::signal2<int, int> mNewSizeToOwner;
  hx::delegate::signal1<std::vector<rfbRect>> mMonitorListToOwner;
  hx::delegate::signal0<> mSuccessToOwner;
  hx::delegate::signal1<hx::ErrorID> mFailureToOwner;
  hx::delegate::signal3<const sl::Url&, const OnSuccess&, const OnFailure&> mLocalPortToOwner;
};

}  // namespace service
