#pragma once
// The service's web server for packages, documents and pictures, on the
// HTTP and HTTPS listeners (every path the tunnel gateway does not take):
//
//   any path           the file of the fixture folder under it (descriptions,
//                      archives, zipped descriptions as they are, HTML pages),
//                      streamed from disk; nothing outside the folder, no
//                      "..", no symbolic link that leads out
//   <file>.sig         with a signing key: the detached Ed25519 signature of
//                      <file> (64 raw bytes), unless the folder has that file
//   /avatar/<md5>?d=<link>
//                      the avatar service: as scripted per digest (a
//                      picture, 302 to the d link unchanged (or decoded once,
//                      when only its decoded form holds "://"), garbage bytes,
//                      a delay, 404); unscripted, 302 to a d link with "://"
//                      and else a default picture
//   /function-url/product/resources/supporter_logo[_<n>x<n>].png,
//   .../fixed_supporter.png, .../firmen_logo.png
//                      default pictures (PNG, n×n for the sized ones) where
//                      the folder has none
//
// Per path a test scripts (set): a status (404, 500, ...), a redirect (a
// 3xx with the Location given as it is: absolute, relative, itself, file://,
// the other scheme), an empty body, a delay, a trickle at a byte rate, a
// generated body of any size that is never held whole, and for the
// signature of the path's file: missing, wrong, or that of another file.
// Every request is recorded (method, target, User-Agent, HTTPS or not).
//
// set, clear and the records from any thread; the handler runs on the
// network thread of the io_context given.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace boost::asio {
class io_context;
}

namespace nsvc {

class Ed25519Signer;
class HttpRouter;

struct FileScript {
  std::optional<unsigned> status;  // 100 to 599
  std::string location;            // sent as "Location"; a 302 unless status says otherwise
  bool emptyBody = false;
  std::chrono::milliseconds delay{0};
  std::uint64_t bytesPerSecond = 0;  // 0: no trickle
  std::optional<std::uint64_t> generatedBytes;  // a generated body of this size instead of the file
  enum class Signature { Normal, Missing, Wrong, Other };
  Signature signature = Signature::Normal;
  std::string signatureOf;  // Other: the path whose file's signature is served
};

struct AvatarScript {
  enum class Kind { Picture, Redirect, Garbage, NotFound };
  Kind kind = Kind::Picture;
  std::string file;  // Picture: a file of the fixture folder; empty: a default picture
  std::chrono::milliseconds delay{0};
};

struct FileRequest {
  std::string method;
  std::string target;
  std::string userAgent;
  bool secure = false;
};

class FileServer {
public:
  static constexpr std::chrono::milliseconds kMaxDelay{30'000};
  static constexpr std::uint64_t kMaxGeneratedBytes = 16ull * 1024 * 1024 * 1024;
  static constexpr std::size_t kMaxSignedBytes = 256 * 1024 * 1024;  // larger files get no signature
  static constexpr std::size_t kMaxRecords = 10'000;

  // `folder` empty serves no files (the avatar service and the default
  // pictures still answer); `signer` may be null: no ".sig" is served.
  FileServer(boost::asio::io_context& io, std::string folder, std::shared_ptr<const Ed25519Signer> signer);
  ~FileServer();
  FileServer(const FileServer&) = delete;
  FileServer& operator=(const FileServer&) = delete;

  // Serves every path of `router` without a handler of its own.
  void addRoutes(HttpRouter& router);

  // Scripts `path` (the target without its query, beginning with "/");
  // the reason when refused, else empty.
  std::string set(const std::string& path, FileScript script);
  std::string setAvatar(const std::string& digest, AvatarScript script);
  void clear();  // every script of files and avatars goes
  std::vector<FileRequest> requests() const;

  // The file of the fixture folder under `path` ("/a/b.png"), its real
  // path; empty for a path outside the folder, a symbolic link leading
  // out, anything but a regular file, or no folder.
  std::optional<std::string> resolve(const std::string& path) const;

private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

// The byte at `offset` of a generated body (a pattern that tests check).
inline char generatedByte(std::uint64_t offset)
{
  return static_cast<char>('a' + offset % 26 + (offset / 4096) % 2 * ('A' - 'a'));
}

}  // namespace nsvc
