#include "CurlProbe.h"

#include <strings.h>

#include <memory>

namespace nsvc::test {

namespace {
constexpr long kConnectTimeoutMs = 4'000;

std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user)
{
  static_cast<ProbeResult*>(user)->body.append(data, size * count);
  return size * count;
}

std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user)
{
  std::string line(data, size * count);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
    line.pop_back();
  if (!line.empty())
    static_cast<ProbeResult*>(user)->headerLines.push_back(std::move(line));
  return size * count;
}

struct Cleanup {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
}  // namespace

bool ProbeResult::hasHeader(const std::string& prefix) const
{
  for (const auto& line : headerLines)
    if (line.size() >= prefix.size() && strncasecmp(line.c_str(), prefix.c_str(), prefix.size()) == 0)
      return true;
  return false;
}

ProbeResult runProbe(const ProbeRequest& request)
{
  ProbeResult result;
  std::unique_ptr<CURL, Cleanup> curl(curl_easy_init());
  if (!curl) {
    result.code = CURLE_FAILED_INIT;
    return result;
  }
  CURL* handle = curl.get();
  char errorText[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errorText);
  curl_easy_setopt(handle, CURLOPT_URL, request.url.c_str());
  if (!request.proxy.empty()) {
    curl_easy_setopt(handle, CURLOPT_PROXY, request.proxy.c_str());
    curl_easy_setopt(handle, CURLOPT_NOPROXY, "");  // no exception of the environment either
    curl_easy_setopt(handle, CURLOPT_HTTPPROXYTUNNEL, request.tunnel ? 1L : 0L);
  } else {
    curl_easy_setopt(handle, CURLOPT_PROXY, "");  // no proxy of the environment
  }
  curl_easy_setopt(handle, CURLOPT_USERAGENT, request.userAgent.c_str());
  if (request.post)
    curl_easy_setopt(handle, CURLOPT_POSTFIELDS, "detect=1");
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, onBody);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &result);
  curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, onHeader);
  curl_easy_setopt(handle, CURLOPT_HEADERDATA, &result);
  curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, request.timeoutMs);
  curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs);
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, request.verify ? 1L : 0L);
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, request.verify ? 2L : 0L);
  if (!request.caFile.empty())
    curl_easy_setopt(handle, CURLOPT_CAINFO, request.caFile.c_str());
  curl_easy_setopt(handle, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_0);
  std::unique_ptr<curl_slist, Cleanup> headers(curl_slist_append(nullptr, "Expect:"));
  headers.reset(curl_slist_append(headers.release(), "Connection: close"));
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
  if (request.proxyAuth != 0) {
    curl_easy_setopt(handle, CURLOPT_PROXYAUTH, request.proxyAuth);
    curl_easy_setopt(handle, CURLOPT_PROXYUSERNAME, request.proxyUser.c_str());
    curl_easy_setopt(handle, CURLOPT_PROXYPASSWORD, request.proxyPassword.c_str());
  }
  result.code = curl_easy_perform(handle);
  if (result.code != CURLE_OK)
    result.error = errorText[0] ? errorText : curl_easy_strerror(result.code);
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &result.status);
  curl_easy_getinfo(handle, CURLINFO_HTTP_CONNECTCODE, &result.connectStatus);
  curl_easy_getinfo(handle, CURLINFO_PROXYAUTH_AVAIL, &result.proxyAuthAvail);
  return result;
}

}  // namespace nsvc::test
