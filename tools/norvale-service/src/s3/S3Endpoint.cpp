#include "s3/S3Endpoint.h"

#include "HttpHead.h"
#include "HttpMessage.h"
#include "HttpRouter.h"
#include "s3/S3Address.h"
#include "s3/S3Storage.h"
#include "s3/SigV4.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>

#include <algorithm>
#include <array>

namespace nsvc::s3 {

namespace {
namespace asio = boost::asio;

constexpr std::array<std::string_view, 7> kCannedAcls{
  "private", "public-read", "public-read-write", "authenticated-read",
  "aws-exec-read", "bucket-owner-read", "bucket-owner-full-control",
};

std::string xmlEscaped(std::string_view text)
{
  std::string out;
  for (const char c : text) {
    switch (c) {
    case '<': out += "&lt;"; break;
    case '>': out += "&gt;"; break;
    case '&': out += "&amp;"; break;
    case '"': out += "&quot;"; break;
    case '\'': out += "&apos;"; break;
    default: out += c;
    }
  }
  return out;
}

HttpResponse s3Error(unsigned status, std::string_view code, std::string_view message, std::string_view resource)
{
  HttpResponse response;
  response.status = status;
  response.contentType = "application/xml";
  response.body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Error><Code>" + xmlEscaped(code) + "</Code><Message>" +
                  xmlEscaped(message) + "</Message><Resource>" + xmlEscaped(resource) +
                  "</Resource><RequestId>nsvc</RequestId></Error>";
  return response;
}

const std::string* param(const QueryParams& params, std::string_view name)
{
  for (const auto& [key, value] : params)
    if (key == name)
      return &value;
  return nullptr;
}

}  // namespace

struct S3Endpoint::Impl : std::enable_shared_from_this<S3Endpoint::Impl> {
  Impl(asio::io_context& io, const S3Settings& settings, S3Storage& storage, Clock clock)
    : io(io), settings(settings), storage(storage), clock(std::move(clock))
  {
  }

  void serve(const HttpRequest& request, const HttpReply& reply);
  HttpResponse answer(const HttpRequest& request, const HeaderFields& fields);

  asio::io_context& io;
  const S3Settings& settings;
  S3Storage& storage;
  Clock clock;
};

void S3Endpoint::Impl::serve(const HttpRequest& request, const HttpReply& reply)
{
  auto fields = headerFields(request.head);
  const auto fault = storage.takeFault();
  auto finish = [self = shared_from_this(), request, fields, fault, reply]() {
    HttpResponse response;
    if (fault && fault->kind == S3Fault::Denied)
      response = s3Error(403, "AccessDenied", "Access Denied", request.target);
    else if (fault && fault->kind == S3Fault::Error)
      response = s3Error(500, "InternalError", "We encountered an internal error. Please try again.", request.target);
    else
      response = self->answer(request, fields);
    const auto question = request.target.find('?');
    self->storage.record({request.method, request.target.substr(0, question),
                          question == std::string::npos ? std::string() : request.target.substr(question + 1), fields,
                          request.body.size(), response.status});
    reply(std::move(response));
  };
  if (!fault || fault->delay.count() <= 0)
    return finish();
  auto timer = std::make_shared<asio::steady_timer>(io, fault->delay);
  timer->async_wait([timer, finish = std::move(finish)](boost::system::error_code error) {
    if (!error)
      finish();
  });
}

HttpResponse S3Endpoint::Impl::answer(const HttpRequest& request, const HeaderFields& fields)
{
  std::string why;
  const auto address = readAddress(request.host, request.target, settings.host, &why);
  if (!address)
    return s3Error(400, "InvalidURI", why, request.target);
  const std::string resource = "/" + address->bucket + "/" + address->key;
  const auto params = parseQuery(address->rawQuery);
  if (!params)
    return s3Error(400, "InvalidURI", "the query is not percent-encoded correctly", resource);

  const Credentials credentials{settings.accessKey, settings.secret, settings.region};
  IncomingRequest incoming{request.method, address->rawPath, address->rawQuery,
                           [&fields](std::string_view name) { return headerValue(fields, name); }};
  const Check check = checkPresigned(credentials, incoming, clock());
  switch (check.verdict) {
  case Verdict::Anonymous:
  case Verdict::Valid:
    break;
  case Verdict::Malformed:
    return s3Error(400, "AuthorizationQueryParametersError", check.why, resource);
  case Verdict::UnknownAccessKey:
    return s3Error(403, "InvalidAccessKeyId", check.why, resource);
  case Verdict::SignatureMismatch:
    return s3Error(403, "SignatureDoesNotMatch", check.why, resource);
  case Verdict::Expired:
  case Verdict::NotYetValid:
    return s3Error(403, "AccessDenied", check.why, resource);
  }
  const bool anonymous = check.verdict == Verdict::Anonymous;
  const bool reading = request.method == "GET" || request.method == "HEAD";
  if (anonymous && !reading)
    return s3Error(403, "AccessDenied", "Access Denied", resource);
  if (address->bucket != settings.bucket)
    return s3Error(404, "NoSuchBucket", "The specified bucket does not exist", resource);
  if (address->key.empty())
    return s3Error(405, "MethodNotAllowed", "bucket operations are not served here", resource);

  // The canned ACL: a signed query parameter, or a header that was signed.
  std::optional<std::string> acl;
  if (const auto* value = param(*params, "x-amz-acl"); value && !anonymous)
    acl = *value;
  else if (std::find(check.signedHeaders.begin(), check.signedHeaders.end(), "x-amz-acl") != check.signedHeaders.end())
    acl = headerValue(fields, "x-amz-acl");
  if (acl && std::find(kCannedAcls.begin(), kCannedAcls.end(), *acl) == kCannedAcls.end())
    return s3Error(400, "InvalidArgument", "unknown canned ACL " + *acl, resource);

  if (request.method == "PUT" && param(*params, "acl")) {
    if (!acl)
      return s3Error(400, "MalformedACLError", "the ACL step takes a canned ACL (x-amz-acl), signed", resource);
    if (!storage.setAcl(address->key, *acl))
      return s3Error(404, "NoSuchKey", "The specified key does not exist.", resource);
    return {200, "application/xml", ""};
  }
  if (request.method == "PUT") {
    S3Object object;
    object.bytes = request.body;
    object.contentType = request.contentType.empty() ? "binary/octet-stream" : request.contentType;
    object.acl = acl.value_or("private");
    const std::string etag = "\"" + sha256Hex(object.bytes).substr(0, 32) + "\"";
    storage.put(address->key, std::move(object));
    HttpResponse response{200, "application/xml", ""};
    response.headers.emplace_back("ETag", etag);
    return response;
  }
  if (request.method == "DELETE") {
    storage.remove(address->key);
    return {204, "application/xml", ""};
  }
  if (!reading)
    return s3Error(405, "MethodNotAllowed", "The specified method is not allowed against this resource.", resource);
  const auto object = storage.get(address->key);
  if (!object)
    return s3Error(404, "NoSuchKey", "The specified key does not exist.", resource);
  if (anonymous && object->acl != "public-read" && object->acl != "public-read-write")
    return s3Error(403, "AccessDenied", "Access Denied", resource);
  return {200, object->contentType, object->bytes};
}

S3Endpoint::S3Endpoint(asio::io_context& io, const S3Settings& settings, S3Storage& storage, Clock clock)
  : impl_(std::make_shared<Impl>(io, settings, storage, std::move(clock)))
{
}

S3Endpoint::~S3Endpoint() = default;

void S3Endpoint::addRoutes(HttpRouter& router)
{
  router.setFallback([impl = impl_](HttpRequest request, HttpReply reply) { impl->serve(request, reply); });
}

}  // namespace nsvc::s3
