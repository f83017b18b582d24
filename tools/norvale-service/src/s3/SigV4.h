#pragma once
// Presigned S3 URLs (AWS Signature Version 4 in the query string, unsigned
// payload): writing them for the sign requests and checking the requests
// that come with them. Pure functions on untrusted text; bad input gives an
// outcome, never an exception.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nsvc::s3 {

// The one credential the storage knows, and where it lives.
struct Credentials {
  std::string accessKey;
  std::string secret;  // never logged
  std::string region;
};

// Percent-encodes everything but the unreserved characters (A-Z a-z 0-9
// - _ . ~), and "/" too unless `slash` is false.
std::string uriEncode(std::string_view text, bool keepSlash);
// Undoes percent-encoding; empty for a "%" not followed by two hex digits.
std::optional<std::string> percentDecode(std::string_view text);

// A query split at "&" and "=", names and values decoded, in order; a part
// without "=" has an empty value. Empty for a bad percent-encoding.
using QueryParams = std::vector<std::pair<std::string, std::string>>;
std::optional<QueryParams> parseQuery(std::string_view query);
// The canonical query of the signature: every pair but X-Amz-Signature,
// encoded again, sorted by name and then value, "name=value" joined by "&".
std::string canonicalQuery(const QueryParams& params);

// "YYYYMMDDTHHMMSSZ" of a time, and back (empty for another shape or a
// year outside 1970 to 2199).
std::string amzDate(std::chrono::system_clock::time_point time);
std::optional<std::chrono::system_clock::time_point> readAmzDate(std::string_view text);

std::string sha256Hex(std::string_view data);
std::string hmacSha256(std::string_view key, std::string_view data);  // raw 32 bytes
// The signature (64 lower-case hex digits) of a canonical request.
std::string signature(const Credentials& credentials, std::string_view amzDateText, std::string_view canonicalRequest);

struct PresignRequest {
  std::string scheme = "http";
  std::string host;        // the Host value the request will carry
  std::string method;      // "PUT", "GET", "DELETE", ...
  std::string path;        // "/bucket/key", already encoded as sent
  QueryParams extra;       // further signed parameters: {"acl", ""}, {"x-amz-acl", "public-read"}
  std::chrono::system_clock::time_point time;
  std::chrono::seconds expires{900};
};
// The presigned URL, its parameters in canonical order.
std::string presign(const Credentials& credentials, const PresignRequest& request);

enum class Verdict {
  Anonymous,          // no signature parameters at all
  Valid,
  Malformed,          // 400 AuthorizationQueryParametersError
  UnknownAccessKey,   // 403 InvalidAccessKeyId
  SignatureMismatch,  // 403 SignatureDoesNotMatch
  Expired,            // 403 AccessDenied, "Request has expired"
  NotYetValid,        // 403 AccessDenied, "Request is not valid yet"
};

struct Check {
  Verdict verdict = Verdict::Malformed;
  std::string why;                         // for the error body
  std::vector<std::string> signedHeaders;  // lower-case names, when Valid
  std::string canonicalRequest;            // as this side computed it
};

// The request as it came: method, the path and query exactly as in the
// request target, and its header fields (a lookup by lower-case name
// giving the first value, empty when absent).
struct IncomingRequest {
  std::string method;
  std::string rawPath;
  std::string rawQuery;
  std::function<std::optional<std::string>(std::string_view)> header;
};

// Checks a presigned request against the credentials at the clock's `now`.
// The signature is compared in constant time, before the time is looked at,
// so that a changed URL is told apart from an old one.
Check checkPresigned(const Credentials& credentials, const IncomingRequest& request,
                     std::chrono::system_clock::time_point now);

inline constexpr std::chrono::seconds kMaxExpires{604'800};
// How far a request's date may lie ahead of our clock.
inline constexpr std::chrono::minutes kClockSkew{15};

}  // namespace nsvc::s3
