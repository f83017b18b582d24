#pragma once
// sl::HTTPRequest: one HTTP(S) or file request through libcurl (GET, or
// POST when it carries data), always through the SSH network's local
// SOCKS5 port; the answer is collected in memory and handed to the write
// callback in one piece. A transfer that makes no progress for longer than
// its stall limit is aborted, and so is every transfer of a cancelled
// request, or of any request after cancelAllRequests. A process-wide count
// of living requests lets the library's release wait for them.
//
// doRequest blocks its thread for the whole transfer; a request is used by
// one thread at a time. cancelRequest and cancelAllRequests may come from
// any thread (atomic flags read at the transfer's next progress call).
//
// The SOCKS5 login is a setting (setSocks5Credentials, "user:password"),
// empty by default: then no login is sent.
#include "ErrorID.h"
#include "delegate/CallBack.h"
#include "delegate/Obj.h"
#include "mem/MemoryAtomList.h"
#include "transport/CurlInterface.h"
#include "transport/Url.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace sl {

class HTTPRequest : public hx::delegate::CallBack, public hx::smart_ptr::Obj {
public:
  using WriteCallback = std::size_t (*)(const char* data, std::size_t size, std::size_t count, void* user);
  using ProgressCallback = int (*)(double total, double now, void* user);

  // A stall is detected this long after the polling time-out (and the whole
  // limit when the polling time-out is 0); shortened by tests.
  static constexpr unsigned cStallMarginMs = 5000;
  static constexpr unsigned cStallLimitWithoutTimeoutMs = 20000;
  static constexpr int cDefaultPollingTimeoutSeconds = 20;

  // URL empty; the SOCKS5 proxy is `socks5` when it has a server and a
  // port of at least 1, else the process-wide manager's dynamic forward
  // address (none while the library is not started).
  HTTPRequest(const std::string& name, CurlInterface::CurlInterfaceType type, const Url& socks5);
  // Takes over `postData` (an array of new[], may be null; the request
  // frees it); an empty user agent gives the default one. The SOCKS5 proxy
  // is the manager's dynamic forward address.
  HTTPRequest(const std::string& name, CurlInterface::CurlInterfaceType type, const std::string& url,
              const std::string& userAgent, char* postData, unsigned long postLength, WriteCallback write,
              void* writeUser, ProgressCallback progress, void* progressUser);
  HTTPRequest(const HTTPRequest&) = delete;
  HTTPRequest& operator=(const HTTPRequest&) = delete;
  ~HTTPRequest() override;

  // A text ending in "/" or "\" becomes the URL unchanged: hx_IsNoFile.
  // Any other text is parsed (file URLs made absolute): NoError.
  hx::ErrorID setURL(const std::string& url);
  const Url& getURL() const { return mUrl; }
  // "file://localhost/" and the canonical path for a file URL; any other
  // URL unchanged.
  static Url makeFileUrlAbsolute(const Url& url);

  void setUserAgent(const std::string& agent) { mUserAgent = agent; }
  void setPreparedGetRequestLine(const std::string& line) { mGetLine = line; }
  void setPollingTimeoutSeconds(std::int32_t seconds) { mPollingTimeoutSeconds = seconds; }
  void setWriteCallback(WriteCallback callback) { mWrite = callback; }
  void setWriteUser(void* user) { mWriteUser = user; }
  void setProgressCallback(ProgressCallback callback) { mProgress = callback; }
  void setProgressUser(void* user) { mProgressUser = user; }
  // Keeps a copy of `length` bytes (none for 0), for the next transfer.
  void setPostData(const char* data, unsigned long length);
  // One header per line of `text` (CR and LF end a line; empty lines are
  // headers too, see the source).
  void addRequestHeader(const std::string& text);
  void clearHeaders() { mHeaders.clear(); }
  const std::vector<std::string>& headers() const { return mHeaders; }

  void setupCurlWrapper(CurlInterface::CurlInterfaceType type);
  bool isSocks5_ProxyConfigured() const;
  // Not a file URL, the curl interface needs the SSH network and no SOCKS5
  // proxy is configured. Asked only once a curl interface exists.
  bool isMissingSshNetwork() const;
  CurlInterface::CurlInterfaceType curlType() const { return mCurlType; }
  const Url& socks5Proxy() const { return mSocks5; }

  static hx::ErrorID curl2HxErrorCode(CURLcode code);

  // One transfer: NoError, sl_SshNetworkNotRunning (no SOCKS5 port, nothing
  // sent), sl_InvalidServerAddress (an answer other than 200, or no such
  // host; no callback), sl_DisconnectByUser (stalled or cancelled),
  // sl_CouldntConnectSshNetworkOrTargetUrl, sl_ConnectionRefused (others).
  hx::ErrorID doRequest();
  hx::ErrorID doDownload() { return doRequest(); }
  // Hands the whole download to the write callback; the progress
  // callback's result (0 without one).
  int ForwardDownloadToCallback();

  void cancelRequest(hx::ErrorID reason);
  static void cancelAllRequests();
  static bool isCancelAllRequested();
  static int getLivingRequestCount();
  // True as soon as no request lives; false (one LogProfile line) after
  // `ms` milliseconds.
  static bool waitForPendingRequests(int ms);

  // The SOCKS5 login, "user:password"; empty: none is sent.
  static void setSocks5Credentials(const std::string& userColonPassword);
  static std::string socks5Credentials();
  // Shortens the stall margin (cStallMarginMs) and the limit without
  // polling time-out; for tests.
  static void setStallTimesMs(unsigned marginMs, unsigned withoutTimeoutMs);

  // libcurl's callbacks (user pointer: the request).
  static std::size_t writeFunction(char* data, std::size_t size, std::size_t count, void* request);
  static int progressFunction(void* request, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t);

private:
  int onProgress(double total, double now);
  void freePostData();

  std::string mName;
  Url mUrl;
  Url mSocks5;
  std::string mUserAgent;
  std::unique_ptr<char[]> mPostData;
  unsigned long mPostLength = 0;
  std::string mGetLine;
  std::vector<std::string> mHeaders;
  WriteCallback mWrite = nullptr;
  void* mWriteUser = nullptr;
  ProgressCallback mProgress = nullptr;
  void* mProgressUser = nullptr;
  hx::mem::MemoryAtomList mDownload;
  SmartPtr<CurlInterface> mCurl;
  CurlInterface::CurlInterfaceType mCurlType;
  std::int32_t mPollingTimeoutSeconds = cDefaultPollingTimeoutSeconds;
  std::uint64_t mStallSinceMs = 0;
  std::int64_t mStallAmount = 0;
  bool mStallStarted = false;
  std::atomic<bool> mCancelRequested{false};
};

}  // namespace sl
