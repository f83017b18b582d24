#pragma once
// The control commands of the web server's files and pictures and of the
// S3 storage, one JSON object per line like the others (ControlCommand.h),
// answered the same way:
//
//   files.set       path, status, location, empty (bool), delayMs,
//                   bytesPerSecond, generatedBytes, signature ("normal"
//                   "missing" "wrong" "other"), signatureOf (a path):
//                   the answers for that path (FileServer.h)
//   files.clear     every script of files and avatars goes
//   files.requests  the recorded requests [{method, target, userAgent, secure}]
//   avatar.set      digest, kind ("picture" "redirect" "garbage" "notFound"),
//                   file (a path of the fixture folder), delayMs
//   s3.fault        kind ("denied" "error" "slow"), delayMs, count (default 1)
//   s3.requests     the recorded requests [{method, path, query, headers,
//                   bodySize, status}]
//   s3.objects      [{key, size, acl, contentType}]
//   s3.seed         key, file (a path of the fixture folder) or body,
//                   acl (default "public-read"), contentType
//   s3.presign      method, key, bucket (default the configured one), acl,
//                   aclStep (bool), expiresSeconds: {url}
//   s3.signExpired  count: the next sign requests answer expired URLs
//   s3.calls        the sign requests [{connection, params}], params as received
//   s3.clear        forgets the requests, the calls and the ordered faults
//
// Thread-safe: any thread.
#include <optional>
#include <string>
#include <string_view>

namespace boost::json {
class object;
}
namespace nsvc {
class FileServer;
}
namespace nsvc::s3 {
class S3Storage;
class SignFront;
struct S3Settings;
}  // namespace nsvc::s3

namespace nsvc::control {

struct AssetTargets {
  FileServer* files = nullptr;        // null when no HTTP(S) listener runs
  s3::S3Storage* storage = nullptr;   // null when no S3 listener runs
  s3::SignFront* sign = nullptr;
  const s3::S3Settings* settings = nullptr;
};

class AssetControl {
public:
  explicit AssetControl(AssetTargets targets) : targets_(targets) {}

  // The answer to a line whose "cmd" is one of the commands above; empty
  // for any other line.
  std::optional<std::string> run(std::string_view line);

private:
  std::string files(const std::string& name, const boost::json::object& command);
  std::string storage(const std::string& name, const boost::json::object& command);
  AssetTargets targets_;
};

}  // namespace nsvc::control
