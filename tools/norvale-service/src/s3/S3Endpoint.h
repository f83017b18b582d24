#pragma once
// The S3 REST subset the client and its tests use, on the "s3" listeners:
//
//   PUT    /<key>           stores the body (x-amz-acl from the signed query
//                           or a signed header sets its canned ACL)
//   PUT    /<key>?acl       sets the canned ACL from the signed query
//                           parameter "x-amz-acl" or a signed header
//   DELETE /<key>           removes it (204, also for a missing key)
//   GET, HEAD /<key>        the object
// in virtual-hosted ("<bucket>.<host>") or path-style ("/<bucket>/<key>")
// addressing. Every request but an anonymous GET or HEAD of a public-read
// object needs a presigned URL (SigV4.h) of the configured credential,
// checked against the service's clock. Errors are S3's XML bodies: 400
// AuthorizationQueryParametersError, InvalidURI, InvalidArgument,
// MalformedACLError; 403 SignatureDoesNotMatch, InvalidAccessKeyId,
// AccessDenied (expired, not yet valid, anonymous); 404 NoSuchBucket,
// NoSuchKey; 405 MethodNotAllowed. Ordered faults (S3Storage) come first.
// Every request is recorded with the status it got.
//
// The handler runs on the network thread of the io_context given.
#include "s3/S3Settings.h"

#include <chrono>
#include <functional>
#include <memory>

namespace boost::asio {
class io_context;
}

namespace nsvc {
class HttpRouter;
}

namespace nsvc::s3 {

class S3Storage;

class S3Endpoint {
public:
  using Clock = std::function<std::chrono::system_clock::time_point()>;

  // Everything given must outlive the io_context's run.
  S3Endpoint(boost::asio::io_context& io, const S3Settings& settings, S3Storage& storage, Clock clock);
  ~S3Endpoint();
  S3Endpoint(const S3Endpoint&) = delete;
  S3Endpoint& operator=(const S3Endpoint&) = delete;

  // Serves every path of `router` (as its fallback).
  void addRoutes(HttpRouter& router);

private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

}  // namespace nsvc::s3
