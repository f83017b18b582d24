#include "NrvTunnelPostBackend.h"

#include "Log.h"
#include "NrvTunnelPostSocket.h"
#include "NrvTunnelProtocol.h"

#include <boost/make_shared.hpp>

namespace tx {

namespace {

const char* const cContentType = "application/octet-stream";

// A POST of 0x01, the handle least significant byte first, and 0x00.
void formatHandleRequest(HttpContext::Request* request, const std::string& url, std::uint32_t nrvid)
{
  auto body = boost::make_shared<ByteArray>();
  body->push_back('\x01');
  for (int shift = 0; shift < 32; shift += 8)
    body->push_back(static_cast<char>((nrvid >> shift) & 0xFF));
  body->push_back('\x00');
  request->url = url;
  request->method = HttpContext::Post;
  request->headers["Content-Type"] = cContentType;
  request->body = body;
}

}  // namespace

NrvTunnelPostBackend::NrvTunnelPostBackend(Context& context, HttpContext& httpContext)
    : callable_(context), context_(context), httpContext_(httpContext)
{
}

NrvTunnelPostBackend::~NrvTunnelPostBackend() = default;

void NrvTunnelPostBackend::setTunnelServer(const std::string& url)
{
  tunnelServer_ = url;
}

void NrvTunnelPostBackend::setDestination(const std::string& host, int port)
{
  destinationHost_ = host;
  destinationPort_ = port;
}

void NrvTunnelPostBackend::setMinimalPollInterval(int ms)
{
  minimalPollInterval_ = ms;
}

void NrvTunnelPostBackend::setMaximalPollInterval(int ms)
{
  maximalPollInterval_ = ms;
}

void NrvTunnelPostBackend::setFastSendInterval(int ms)
{
  fastSendInterval_ = ms;
}

void NrvTunnelPostBackend::setMaxBufferedBytes(std::size_t bytes)
{
  maxBufferedBytes_ = bytes;
}

void NrvTunnelPostBackend::setMaxTotalBufferedBytes(std::size_t bytes)
{
  maxTotalBufferedBytes_ = bytes;
}

void NrvTunnelPostBackend::setHalfCloseQuietTime(int ms)
{
  halfCloseQuietTime_ = ms;
}

void NrvTunnelPostBackend::formatConnectRequest(HttpContext::Request* request, const std::string& gateway,
                                                const std::string& host, int port)
{
  TX_LOG(Info, "Connecting to dest : ", host, port);
  const std::string destination = host + ":" + std::to_string(port);
  auto body = boost::make_shared<ByteArray>();
  body->push_back('\x01');
  body->insert(body->end(), destination.begin(), destination.end());
  body->push_back('\x00');
  request->url = gateway + "/connect.cgi";
  request->method = HttpContext::Post;
  request->freshConnect = true;
  request->headers["Content-Type"] = cContentType;
  // Empty: libcurl sends the body at once instead of waiting for a
  // "100 Continue".
  request->headers["Expect"] = "";
  request->body = body;
  request->maxResponseBytes = cMaxShortAnswerBytes;
}

void NrvTunnelPostBackend::formatTransferRequest(HttpContext::Request* request, const std::string& gateway,
                                                 std::uint32_t nrvid)
{
  formatHandleRequest(request, gateway + "/transfer.cgi", nrvid);
  request->headers["Expect"] = "";
}

void NrvTunnelPostBackend::formatCloseRequest(HttpContext::Request* request, const std::string& gateway,
                                              std::uint32_t nrvid)
{
  formatHandleRequest(request, gateway + "/close.cgi", nrvid);
  request->headers["Connection"] = "Close";
  request->maxResponseBytes = cMaxShortAnswerBytes;
}

void NrvTunnelPostBackend::connect(const ConnectCallback& callback)
{
  HttpContext::Request request;
  formatConnectRequest(&request, tunnelServer_, destinationHost_, destinationPort_);
  TX_LOG(Info, "Connecting tunnel");
  httpContext_.request(request, checkCall(callable_, [this, callback](const HttpContext::Response& response) {
                         onConnect(response, callback);
                       }));
}

void NrvTunnelPostBackend::onConnect(const HttpContext::Response& response, const ConnectCallback& callback)
{
  if (response.error.error != error::NoError) {
    callback(response.error.prepend(error::GatewayRequestFailed, "Http Could not connect to tunnel"), SocketPtr());
    return;
  }
  if (response.responseCode != 200) {
    callback(response.error.prepend(toErrorCode(response.responseCode, error::GatewayRequestFailed),
                                    "Got bad http result code " + std::to_string(response.responseCode)),
             SocketPtr());
    return;
  }
  const ConnectAnswer answer = parseConnectAnswer(*response.body);
  if (answer.result.error != error::NoError) {
    callback(answer.result, SocketPtr());
    return;
  }
  callback(ErrorMessage(), boost::make_shared<NrvTunnelPostSocket>(*this, answer.handle));
}

}  // namespace tx
