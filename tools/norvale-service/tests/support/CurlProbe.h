#pragma once
// One HTTP request made through libcurl's easy interface the way the
// client's detection probes make theirs: HTTP/1.0, "Connection: close",
// no "Expect" header, a user agent of their own, redirects followed,
// optionally through a proxy (a CONNECT tunnel for HTTPS) with a proxy
// authentication mask. Bounded by a connect and a whole-request time-out.
#include <curl/curl.h>

#include <string>
#include <vector>

namespace nsvc::test {

struct ProbeRequest {
  std::string url;
  bool post = false;           // POST "detect=1" as form data; else GET
  std::string caFile;          // trusted authority for HTTPS
  bool verify = true;          // verify the chain and the host name
  std::string userAgent = "norvale-probe/1.0";
  std::string proxy;           // "127.0.0.1:<port>", empty: none
  bool tunnel = false;         // CONNECT through the proxy
  long proxyAuth = 0;          // CURLAUTH_* mask, 0: no credentials sent
  std::string proxyUser;
  std::string proxyPassword;
  long timeoutMs = 10'000;
};

struct ProbeResult {
  CURLcode code = CURLE_OK;
  long status = 0;
  long connectStatus = 0;  // of the proxy's CONNECT answer, 0 when none came
  std::string body;
  std::vector<std::string> headerLines;  // every header line received, CONNECT answers included
  long proxyAuthAvail = 0;               // CURLINFO_PROXYAUTH_AVAIL
  std::string error;                     // libcurl's text for a failure

  // Whether a received header line starts with `prefix` (any case).
  bool hasHeader(const std::string& prefix) const;
};

ProbeResult runProbe(const ProbeRequest& request);

}  // namespace nsvc::test
