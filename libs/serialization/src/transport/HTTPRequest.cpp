#include "transport/HTTPRequest.h"

#include "io/Path.h"
#include "lifetime/Serialization.h"
#include "log/FullLog.h"
#include "log/LogTiming.h"
#include "manager/MakeMSVCLikeFuncAndLine.h"
#include "threading/ThreadObj.h"
#include "time/Clock.h"
#include "transport/ProxyProperty.h"
#include "transport/detection/ConnectionSettingsManager.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace sl {

namespace {

std::atomic<std::int32_t> gLivingHttpRequests{0};
std::atomic<bool> gCancelAllRequestsIsRequested{false};
std::atomic<std::uint64_t> gRequestCalls{0};
std::atomic<unsigned> gStallMarginMs{HTTPRequest::cStallMarginMs};
std::atomic<unsigned> gStallLimitWithoutTimeoutMs{HTTPRequest::cStallLimitWithoutTimeoutMs};

std::mutex gCredentialsLock;
std::string& credentials()
{
  static std::string value;
  return value;
}

Url dynamicForwardAddress()
{
  ConnectionSettingsManager* manager = globalConnectionSettingsManager();
  return manager ? manager->getDynamicForwardAddress() : Url();
}

bool hasServerAndPort(const Url& url) { return !url.getServer().empty() && url.getPortAsInt() >= 1; }

void logTiming(std::uint64_t call, const std::string& function, const char* text)
{
  hx::addLogTiming("HTTPRequest", std::to_string(call).c_str(), 0, function + " - " + text);
}

}  // namespace

HTTPRequest::HTTPRequest(const std::string& name, CurlInterface::CurlInterfaceType type, const Url& socks5)
    : mName(name),
      mSocks5(hasServerAndPort(socks5) ? socks5 : dynamicForwardAddress()),
      mUserAgent(ProxyProperty::cDefaultUserAgent),
      mCurlType(type)
{
  ++gLivingHttpRequests;
}

HTTPRequest::HTTPRequest(const std::string& name, CurlInterface::CurlInterfaceType type, const std::string& url,
                         const std::string& userAgent, char* postData, unsigned long postLength, WriteCallback write,
                         void* writeUser, ProgressCallback progress, void* progressUser)
    : mName(name),
      mSocks5(dynamicForwardAddress()),
      mUserAgent(userAgent.empty() ? std::string(ProxyProperty::cDefaultUserAgent) : userAgent),
      mPostData(postData),
      mPostLength(postData ? postLength : 0),
      mWrite(write),
      mWriteUser(writeUser),
      mProgress(progress),
      mProgressUser(progressUser),
      mCurlType(type)
{
  ++gLivingHttpRequests;
  setURL(url);
}

HTTPRequest::~HTTPRequest()
{
  disconnect_all();
  freePostData();
  --gLivingHttpRequests;
}

hx::ErrorID HTTPRequest::setURL(const std::string& url)
{
  if (!url.empty() && (url.back() == '/' || url.back() == '\\')) {
    mUrl = Url(url);
    return hx::hx_IsNoFile;
  }
  mUrl = makeFileUrlAbsolute(Url(url));
  return hx::NoError;
}

Url HTTPRequest::makeFileUrlAbsolute(const Url& url)
{
  if (url.getScheme() != URL_SCHEME_FILE) return url;
  // A file URL's path is absolute already (the parser makes it so).
  const hx::io::Path path(url.getPath(), true);
  // The canonical path begins with "/", which the parser keeps in the path.
  return Url("file://localhost/" + path.GetCanonicalPath());
}

void HTTPRequest::setPostData(const char* data, unsigned long length)
{
  freePostData();
  if (length == 0 || data == nullptr) return;
  mPostData.reset(new char[length]);
  std::memcpy(mPostData.get(), data, length);
  mPostLength = length;
}

void HTTPRequest::freePostData()
{
  mPostData.reset();
  mPostLength = 0;
}

void HTTPRequest::addRequestHeader(const std::string& text)
{
  std::size_t at = 0;
  for (;;) {
    const std::size_t end = text.find_first_of("\r\n", at);
    if (end == std::string::npos) {
      mHeaders.push_back(text.substr(at));
      return;
    }
    mHeaders.push_back(text.substr(at, end - at));
    at = text.find_first_not_of("\r\n", end);
    if (at == std::string::npos) return;
  }
}

void HTTPRequest::setupCurlWrapper(CurlInterface::CurlInterfaceType type)
{
  mCurl = CurlInterface::createCurlWrapper(type);
}

bool HTTPRequest::isSocks5_ProxyConfigured() const { return !mSocks5.getServer().empty() && mSocks5.getPortAsInt() > 0; }

bool HTTPRequest::isMissingSshNetwork() const
{
  return mUrl.getScheme() != URL_SCHEME_FILE && mCurl && mCurl->needSshNetwork() && !isSocks5_ProxyConfigured();
}

hx::ErrorID HTTPRequest::curl2HxErrorCode(CURLcode code)
{
  switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
      return hx::sl_InvalidServerAddress;
    case CURLE_COULDNT_CONNECT:
      return hx::sl_CouldntConnectSshNetworkOrTargetUrl;
    case CURLE_ABORTED_BY_CALLBACK:
      return hx::sl_DisconnectByUser;
    default:
      return hx::sl_ConnectionRefused;
  }
}

hx::ErrorID HTTPRequest::doRequest()
{
  const std::uint64_t call = ++gRequestCalls;
  const std::string function = MakeMSVCLikeFuncAndLine(__PRETTY_FUNCTION__, __LINE__);
  hx::addLogTiming(hx::START_UP_FLASH, "", 0, function + " - HTTPRequest::doRequest - " + mUrl.toString());
  logTiming(call, function, "HTTPRequest before start");

  if (mCurlType == CurlInterface::CURL_HTTP_REQUEST && mUrl.getScheme() == URL_SCHEME_FILE)
    mCurlType = CurlInterface::CURL_FILE_REQUEST;
  setupCurlWrapper(mCurlType);
  if (!mCurl) return hx::hx_NotInitialized;
  mCurl->CURL_EASY_INIT();
  if (isMissingSshNetwork()) {
    mCurl->CURL_EASY_CLEANUP();
    return hx::sl_SshNetworkNotRunning;
  }

  if (mPostData) {
    mCurl->CURL_EASY_SETOPT(CURLOPT_POSTFIELDS, static_cast<const void*>(mPostData.get()));
    mCurl->CURL_EASY_SETOPT(CURLOPT_POSTFIELDSIZE, static_cast<long>(mPostLength));
  }
  std::string url = mUrl.toString();
  if (!mGetLine.empty()) url += "?" + mGetLine;
  mCurl->CURL_EASY_SETOPT(CURLOPT_URL, static_cast<const void*>(url.c_str()));
  mCurl->CURL_EASY_SETOPT(CURLOPT_NOSIGNAL, 1L);
  mCurl->CURL_EASY_SETOPT(CURLOPT_USERAGENT, static_cast<const void*>(mUserAgent.c_str()));
  mCurl->CURL_EASY_SETOPT(CURLOPT_FOLLOWLOCATION, 1L);
  const std::string proxy = mSocks5.toStringAsIP();
  mCurl->CURL_EASY_SETOPT(CURLOPT_PROXY, static_cast<const void*>(proxy.c_str()));
  mCurl->CURL_EASY_SETOPT(CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_SOCKS5));
  // No login is built in: the deployment supplies one, or none is sent.
  const std::string login = socks5Credentials();
  if (!login.empty()) mCurl->CURL_EASY_SETOPT(CURLOPT_PROXYUSERPWD, static_cast<const void*>(login.c_str()));
  mDownload = hx::mem::MemoryAtomList();
  mCurl->CURL_EASY_SETOPT(CURLOPT_WRITEFUNCTION, &HTTPRequest::writeFunction);
  mCurl->CURL_EASY_SETOPT(CURLOPT_WRITEDATA, static_cast<const void*>(this));
  mCurl->CURL_EASY_SETOPT(CURLOPT_NOPROGRESS, 0L);
  mCurl->CURL_EASY_SETOPT(CURLOPT_XFERINFOFUNCTION, &HTTPRequest::progressFunction);
  mCurl->CURL_EASY_SETOPT(CURLOPT_XFERINFODATA, static_cast<const void*>(this));
  curl_slist* headers = nullptr;
  for (const std::string& header : mHeaders) headers = mCurl->CURL_SLIST_APPEND(headers, header.c_str());
  if (headers) mCurl->CURL_EASY_SETOPT(CURLOPT_HTTPHEADER, static_cast<const void*>(headers));
  mCurl->CURL_EASY_SETOPT(CURLOPT_TIMEOUT, static_cast<long>(mPollingTimeoutSeconds));

  mStallStarted = false;
  mStallSinceMs = 0;
  mStallAmount = 0;
  const CURLcode performed = mCurl->CURL_EASY_PERFORM();
  logTiming(call, function, "HTTPRequest receiving answer");

  hx::ErrorID result = hx::NoError;
  long status = 0;
  bool haveStatus = false;
  if (performed != CURLE_OK) {
    result = curl2HxErrorCode(performed);
  } else if (mCurl->CURL_EASY_GETINFO(CURLINFO_RESPONSE_CODE, &status) != CURLE_OK) {
    result = hx::sl_ConnectionRefused;
  } else {
    haveStatus = true;
  }
  if (haveStatus) {
    if (status == 0 || status == 200) {
      ForwardDownloadToCallback();
      result = hx::NoError;
    } else {
      result = hx::sl_InvalidServerAddress;
    }
  }

  mCurl->CURL_EASY_CLEANUP();
  if (headers) mCurl->CURL_SLIST_FREE_ALL(headers);
  mDownload = hx::mem::MemoryAtomList();
  freePostData();
  return result;
}

int HTTPRequest::ForwardDownloadToCallback()
{
  const std::size_t length = mDownload.size();
  if (mWrite) {
    std::unique_ptr<char[]> whole(new char[length ? length : 1]);
    mDownload.copy(whole.get());
    mWrite(whole.get(), length, 1, mWriteUser);
  }
  if (mProgress) return mProgress(static_cast<double>(length), static_cast<double>(length), mProgressUser);
  return 0;
}

void HTTPRequest::cancelRequest(hx::ErrorID) { mCancelRequested = true; }

void HTTPRequest::cancelAllRequests() { gCancelAllRequestsIsRequested = true; }

bool HTTPRequest::isCancelAllRequested() { return gCancelAllRequestsIsRequested.load(); }

int HTTPRequest::getLivingRequestCount() { return gLivingHttpRequests.load(); }

bool HTTPRequest::waitForPendingRequests(int ms)
{
  const std::uint64_t start = hx::time::time_ms();
  for (;;) {
    if (gLivingHttpRequests.load() < 1) return true;
    if (hx::time::time_ms() - start > static_cast<std::uint64_t>(std::max(ms, 0))) break;
    hx::threading::SleepEx(10);
  }
  HX_LOG(hx::LogProfile) << "Waited more than " << ms << " for " << gLivingHttpRequests.load()
                         << " pending http requests, giving up!";
  return false;
}

void HTTPRequest::setSocks5Credentials(const std::string& userColonPassword)
{
  std::lock_guard<std::mutex> hold(gCredentialsLock);
  credentials() = userColonPassword;
}

std::string HTTPRequest::socks5Credentials()
{
  std::lock_guard<std::mutex> hold(gCredentialsLock);
  return credentials();
}

void HTTPRequest::setStallTimesMs(unsigned marginMs, unsigned withoutTimeoutMs)
{
  gStallMarginMs = marginMs;
  gStallLimitWithoutTimeoutMs = withoutTimeoutMs;
}

std::size_t HTTPRequest::writeFunction(char* data, std::size_t size, std::size_t count, void* request)
{
  const std::size_t bytes = size * count;
  static_cast<HTTPRequest*>(request)->mDownload.push_back(data, static_cast<unsigned>(bytes));
  return bytes;
}

int HTTPRequest::progressFunction(void* request, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t)
{
  return static_cast<HTTPRequest*>(request)->onProgress(static_cast<double>(total), static_cast<double>(now));
}

int HTTPRequest::onProgress(double total, double now)
{
  int result = 0;
  double tracked = now;
  if (mProgress) {
    tracked = std::min(total, now);
    if (total > 0 && tracked > 0) result = mProgress(total, tracked, mProgressUser);
    else tracked = now;
  }

  const std::uint64_t t = hx::time::time_ms();
  const auto amount = static_cast<std::int64_t>(tracked);
  const std::uint64_t limit = mPollingTimeoutSeconds == 0
                                  ? gStallLimitWithoutTimeoutMs.load()
                                  : static_cast<std::uint64_t>(mPollingTimeoutSeconds) * 1000 + gStallMarginMs.load();
  if (!mStallStarted) {
    mStallStarted = true;
    mStallSinceMs = t;
    mStallAmount = amount;
  } else if (amount > mStallAmount) {
    mStallSinceMs = t;
    mStallAmount = amount;
  } else if (t - mStallSinceMs > limit) {
    result = 1;
  }

  if (gCancelAllRequestsIsRequested.load() || mCancelRequested.load()) result = 1;
  return result;
}

}  // namespace sl
