#pragma once
// tx::HttpContext: the HTTP(S) requests of the POST tunnel, on libcurl's
// multi interface. A caller describes a request, starts it with a callback
// and later gets the Response on the loop thread. Transfers make progress
// only when the Context's update tick calls checkForHandledTransfers (every
// Context::updatePeriodMs while any transfer is under way); the context is
// registered with the Context exactly while it has transfers.
//
// Every transfer verifies the server's certificate and its name against the
// certificate authorities of the system, or of caFile when set. An answer
// larger than the request's maxResponseBytes ends that transfer as a failed
// one. An HTTP status is never an error here; callers judge it.
//
// A request with a bodySink is streamed: the body of a 200 answer goes to the
// sink piece by piece as it arrives, never into the Response, and the sink
// may refuse a piece to hold the transfer (libcurl's pause): nothing more is
// read from the connection, and the transfer's time-out stands still, until
// the caller resumes it. So what such a transfer holds received is one
// piece of libcurl's, however large the answer.
//
// Loop thread only; libcurl is called from nowhere else.
#include "ByteArray.h"
#include "CallableBase.h"
#include "Context.h"
#include "ErrorMessage.h"
#include "ProxySettings.h"

#include <boost/function.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

struct curl_slist;

namespace tx {

class HttpContext : private CallableBase, public HttpContextBase {
public:
  enum Method : int {
    Get = 0,
    Post = 1,
  };

  // Bound of an answer body unless the request sets another.
  static constexpr std::size_t cDefaultMaxResponseBytes = 16 * 1024 * 1024;
  // Bound of the body of a streamed request's answer with another status
  // than 200, which is kept in the Response: an error text, not data.
  static constexpr std::size_t cMaxUnstreamedBytes = 64 * 1024;

  // Takes one piece of a streamed answer (true), or none of it (false): the
  // transfer is then held until resumeTransfer, which offers the same piece
  // again.
  using BodySink = boost::function<bool(const char* data, std::size_t size)>;
  // Names a transfer for resumeTransfer and abandonTransfer; never 0, never
  // reused.
  using TransferId = std::uint64_t;

  struct Request {
    Request() = default;
    explicit Request(std::string requestUrl) : url(std::move(requestUrl)) {}

    std::string url;
    int method = Get;
    // Whole-transfer time-out; 0 or less: the context's httpTimeout.
    long timeoutMs = 0;
    // A new connection instead of one libcurl keeps open.
    bool freshConnect = false;
    // POST data; may be empty.
    ByteArrayPtr body;
    // Extra headers, sent in name order as "name:value"; an empty value
    // makes libcurl leave that header out.
    std::map<std::string, std::string> headers;
    // A longer answer body fails the transfer (libcurl's write error; for a
    // streamed one with a longer announced length before any of it).
    std::size_t maxResponseBytes = cDefaultMaxResponseBytes;
    // When set, the body of a 200 answer streams into it (see above).
    BodySink bodySink;
  };

  struct Response {
    // NoError, or HttpTransferFailed with libcurl's text.
    ErrorMessage error;
    // HTTP status of a completed exchange; 0 when the transfer failed.
    long responseCode = 0;
    // The bytes received; never a null pointer.
    ByteArrayPtr body;
  };

  using ResponseCallback = boost::function<void(const Response&)>;

  // One transfer under way; owned by the context.
  struct Transfer {
    HttpContext* owner = nullptr;
    void* easy = nullptr;  // libcurl easy handle
    curl_slist* headerList = nullptr;
    ResponseCallback callback;
    // Kept until the transfer is released: libcurl reads the POST data in
    // place.
    Request request;
    Response response;
    bool inMulti = false;
    // The request went through the proxy with a login.
    bool proxyLogin = false;
    TransferId id = 0;
    // The request had a bodySink (kept when the transfer is abandoned).
    bool streamed = false;
    // Streamed: body bytes the sink took, whether the sink holds the
    // transfer, since when, and the end of its time-out, which a hold
    // pushes back by its length.
    std::size_t streamedBytes = 0;
    bool held = false;
    std::chrono::steady_clock::time_point heldSince;
    std::chrono::steady_clock::time_point deadline;
    // Runs to its end unheld, its bytes dropped, without callback or sink.
    bool abandoned = false;
  };

  explicit HttpContext(Context& context);
  // Releases every transfer under way without calling its callback.
  ~HttpContext();
  HttpContext(const HttpContext&) = delete;
  HttpContext& operator=(const HttpContext&) = delete;

  // Starts the request at the next update tick; the callback (wrap it in
  // tx::CheckCall) runs later on the loop thread.
  TransferId request(const Request& request, const ResponseCallback& callback);
  // Performs the request at once, blocking the loop thread meanwhile; a
  // bodySink is not used (the body comes in the Response).
  Response requestSync(const Request& request);

  // Lets a transfer that its sink holds go on; libcurl may offer the held
  // piece to the sink at once, from inside this call. Nothing for a transfer
  // that has ended or is not held.
  void resumeTransfer(TransferId id);
  // The transfer's callback and sink are dropped, and the transfer runs to
  // its end (or its time-out) dropping what it still receives: for a caller
  // that goes while its request is under way.
  void abandonTransfer(TransferId id);

  // One update: lets libcurl work without blocking and finishes the
  // transfers it reports done.
  void checkForHandledTransfers() override;

  // libcurl's write callback; `userp` is the Transfer. Appends the data
  // unless that would pass the request's bound (then 0: the transfer fails).
  static std::size_t curl_write_callback(char* data, std::size_t size, std::size_t nmemb, void* userp);
  std::size_t onCurlWrite(Transfer* transfer, const char* data, std::size_t size, std::size_t nmemb);
  // libcurl's debug callback (`type` is a curl_infotype): logs the texts and
  // headers, never body data, and Authorization values never.
  static int curl_logging_callback(void* handle, int type, char* data, std::size_t size, void* userp);

  bool curlDebug = false;
  ProxySettings proxySettings;
  // libcurl's own User-Agent while empty.
  std::string userAgent;
  long httpTimeout = 10000;  // ms
  // PEM file of the certificate authorities to trust instead of the
  // system's; empty: the system's.
  std::string caFile;

private:
  Transfer* initializeRequest(const Request& request);
  void applyHttpSettings(Transfer* transfer);
  void handleMessageDone(void* easy, int result);
  void finishTransfer(Transfer* transfer, int result, bool deleteTransfer);
  Transfer* findTransfer(TransferId id) const;
  // Ends the streamed transfers whose unheld time has run out.
  void finishTimedOutTransfers();

  Context& context_;
  void* multi_ = nullptr;  // libcurl multi handle
  std::map<void*, Transfer*> transfers_;
  TransferId lastTransferId_ = 0;
  // An update is queued after a resume.
  bool updatePosted_ = false;
};

// The header lines of a debug block with every Authorization and
// Proxy-Authorization value cut off after its colon.
std::string hideAuthorizationValues(const std::string& headers);

}  // namespace tx
