#include "files/FileServer.h"

#include "DelayedReply.h"
#include "HttpHead.h"
#include "HttpMessage.h"
#include "HttpRouter.h"
#include "files/Ed25519Signer.h"
#include "files/PngPicture.h"
#include "s3/SigV4.h"

#include <boost/asio/io_context.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <deque>
#include <map>
#include <mutex>

namespace nsvc {

namespace {
namespace asio = boost::asio;

constexpr std::string_view kResources = "/function-url/product/resources/";
constexpr std::string_view kAvatar = "/avatar/";
constexpr unsigned kAvatarSize = 80;
// generatedByte repeats after 26 × 8192 bytes.
constexpr std::size_t kPatternPeriod = 26 * 8192;

// Reads an open file piece by piece; owns the descriptor.
class FileSource : public BodySource {
public:
  FileSource(int fd, std::uint64_t size, std::uint64_t rate) : fd_(fd), size_(size), rate_(rate) {}
  ~FileSource() override { ::close(fd_); }
  std::uint64_t size() const override { return size_; }
  std::size_t read(char* out, std::size_t max) override
  {
    const ssize_t got = ::read(fd_, out, max);
    return got > 0 ? static_cast<std::size_t>(got) : 0;
  }
  std::uint64_t bytesPerSecond() const override { return rate_; }

private:
  int fd_;
  std::uint64_t size_;
  std::uint64_t rate_;
};

// The generated pattern, or a text held anyway, at a pace.
class PatternSource : public BodySource {
public:
  PatternSource(std::uint64_t size, std::uint64_t rate, std::string text = {})
    : size_(size), rate_(rate), text_(std::move(text))
  {
  }
  std::uint64_t size() const override { return size_; }
  std::size_t read(char* out, std::size_t max) override
  {
    const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(max, size_ - offset_));
    if (!text_.empty()) {
      std::copy_n(text_.data() + offset_, count, out);
      offset_ += count;
      return count;
    }
    // The pattern repeats every kPatternPeriod bytes: copied from one period.
    static const std::string period = [] {
      std::string bytes(kPatternPeriod, '\0');
      for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = generatedByte(i);
      return bytes;
    }();
    for (std::size_t done = 0; done < count;) {
      const std::size_t at = static_cast<std::size_t>(offset_ % kPatternPeriod);
      const std::size_t run = std::min(count - done, kPatternPeriod - at);
      std::copy_n(period.data() + at, run, out + done);
      done += run;
      offset_ += run;
    }
    return count;
  }
  std::uint64_t bytesPerSecond() const override { return rate_; }

private:
  std::uint64_t size_;
  std::uint64_t rate_;
  std::string text_;
  std::uint64_t offset_ = 0;
};

std::string contentTypeOf(std::string_view path)
{
  static const std::pair<std::string_view, std::string_view> kTypes[] = {
    {".xml", "application/xml"},   {".html", "text/html"},       {".htm", "text/html"},
    {".png", "image/png"},         {".jpg", "image/jpeg"},       {".zip", "application/zip"},
    {".json", "application/json"}, {".txt", "text/plain"},       {".sig", "application/octet-stream"},
  };
  for (const auto& [suffix, type] : kTypes)
    if (path.ends_with(suffix))
      return std::string(type);
  return "application/octet-stream";
}

// A default picture's size from its file name; empty for none of them.
std::optional<std::pair<unsigned, unsigned>> defaultPictureSize(std::string_view path)
{
  if (!path.starts_with(kResources))
    return std::nullopt;
  const std::string_view name = path.substr(kResources.size());
  if (name == "firmen_logo.png")
    return std::pair{160u, 60u};
  if (name == "fixed_supporter.png" || name == "supporter_logo.png")
    return std::pair{kAvatarSize, kAvatarSize};
  constexpr std::string_view kSized = "supporter_logo_";
  if (!name.starts_with(kSized) || !name.ends_with(".png"))
    return std::nullopt;
  const std::string_view size = name.substr(kSized.size(), name.size() - kSized.size() - 4);
  const auto x = size.find('x');
  if (x == std::string_view::npos || x == 0 || x > 4 || size.substr(0, x) != size.substr(x + 1))
    return std::nullopt;
  unsigned n = 0;
  for (const char c : size.substr(0, x)) {
    if (c < '0' || c > '9')
      return std::nullopt;
    n = n * 10 + static_cast<unsigned>(c - '0');
  }
  if (n < 1 || n > 1024)
    return std::nullopt;
  return std::pair{n, n};
}

bool isDigest(std::string_view text)
{
  return text.size() == 32 &&
         std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

}  // namespace

struct FileServer::Impl : std::enable_shared_from_this<FileServer::Impl> {
  Impl(asio::io_context& io, std::string folder, std::shared_ptr<const Ed25519Signer> signer)
    : io(io), signer(std::move(signer))
  {
    if (!folder.empty()) {
      char real[PATH_MAX];
      if (::realpath(folder.c_str(), real))
        root = real;
    }
  }

  void serve(const HttpRequest& request, const HttpReply& reply);
  HttpResponse answer(const std::string& path, const HttpRequest& request, const std::optional<FileScript>& script);
  HttpResponse signatureOf(const std::string& filePath);
  HttpResponse avatar(const std::string& digest, const std::string& query, std::chrono::milliseconds* delay);
  HttpResponse fileAnswer(const std::string& path, std::uint64_t rate);
  std::optional<std::string> resolve(const std::string& path) const;
  std::optional<FileScript> scriptOf(const std::string& path) const
  {
    std::lock_guard lock(mutex);
    const auto it = scripts.find(path);
    if (it == scripts.end())
      return std::nullopt;
    return it->second;
  }

  asio::io_context& io;
  std::shared_ptr<const Ed25519Signer> signer;
  std::string root;  // the folder's real path; empty: no folder

  mutable std::mutex mutex;  // guards what follows
  std::map<std::string, FileScript> scripts;
  std::map<std::string, AvatarScript> avatars;
  std::deque<FileRequest> records;
};

std::optional<std::string> FileServer::Impl::resolve(const std::string& path) const
{
  if (root.empty() || path.empty() || path.front() != '/' || path.find('\0') != std::string::npos)
    return std::nullopt;
  // No segment may climb: "..", however it hides between slashes.
  std::size_t start = 1;
  while (start <= path.size()) {
    const auto end = std::min(path.find('/', start), path.size());
    if (path.compare(start, end - start, "..") == 0 && end - start == 2)
      return std::nullopt;
    start = end + 1;
  }
  const std::string candidate = root + path;
  char real[PATH_MAX];
  if (!::realpath(candidate.c_str(), real))
    return std::nullopt;
  const std::string resolved = real;
  // A symbolic link may lead anywhere: what it leads to must lie inside too.
  if (resolved.size() <= root.size() || resolved.compare(0, root.size(), root) != 0 || resolved[root.size()] != '/')
    return std::nullopt;
  struct stat info {};
  if (::stat(resolved.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
    return std::nullopt;
  return resolved;
}

HttpResponse FileServer::Impl::fileAnswer(const std::string& path, std::uint64_t rate)
{
  const auto file = resolve(path);
  if (!file)
    return {404, "text/plain", "not found\n"};
  const int fd = ::open(file->c_str(), O_RDONLY | O_CLOEXEC);
  struct stat info {};
  if (fd < 0 || ::fstat(fd, &info) != 0) {
    if (fd >= 0)
      ::close(fd);
    return {500, "text/plain", "cannot read the file\n"};
  }
  HttpResponse response{200, contentTypeOf(path), ""};
  response.source = std::make_shared<FileSource>(fd, static_cast<std::uint64_t>(info.st_size), rate);
  return response;
}

HttpResponse FileServer::Impl::signatureOf(const std::string& filePath)
{
  const auto script = scriptOf(filePath);
  const auto mode = script ? script->signature : FileScript::Signature::Normal;
  if (mode == FileScript::Signature::Missing)
    return {404, "text/plain", "not found\n"};
  const std::string signedPath = mode == FileScript::Signature::Other ? script->signatureOf : filePath;
  const auto file = resolve(signedPath);
  if (!file)
    return {404, "text/plain", "not found\n"};
  const int fd = ::open(file->c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return {500, "text/plain", "cannot read the file\n"};
  std::string bytes;
  char buffer[64 * 1024];
  ssize_t got = 0;
  while ((got = ::read(fd, buffer, sizeof buffer)) > 0 && bytes.size() <= kMaxSignedBytes)
    bytes.append(buffer, static_cast<std::size_t>(got));
  ::close(fd);
  if (got < 0 || bytes.size() > kMaxSignedBytes)
    return {500, "text/plain", "the file cannot be signed\n"};
  auto signature = signer->sign(bytes);
  if (!signature)
    return {500, "text/plain", "signing failed\n"};
  // A wrong signature is a real one with one bit turned: the right length,
  // and still no match.
  if (mode == FileScript::Signature::Wrong)
    (*signature)[10] = static_cast<char>((*signature)[10] ^ 0x01);
  return {200, "application/octet-stream", *signature};
}

HttpResponse FileServer::Impl::avatar(const std::string& digest, const std::string& query,
                                      std::chrono::milliseconds* delay)
{
  // The d link is appended unencoded: it is the rest of the query after "d=".
  std::string link;
  if (query.starts_with("d="))
    link = query.substr(2);
  else if (const auto at = query.find("&d="); at != std::string::npos)
    link = query.substr(at + 3);
  // A client that encodes its d link as one query value, as the real service
  // expects, means the decoded link.
  if (link.find("://") == std::string::npos)
    if (const auto decoded = s3::percentDecode(link); decoded && decoded->find("://") != std::string::npos)
      link = *decoded;
  std::optional<AvatarScript> script;
  {
    std::lock_guard lock(mutex);
    if (const auto it = avatars.find(digest); it != avatars.end())
      script = it->second;
  }
  if (!script) {
    script.emplace();
    script->kind = link.find("://") != std::string::npos ? AvatarScript::Kind::Redirect : AvatarScript::Kind::Picture;
  }
  *delay = script->delay;
  switch (script->kind) {
  case AvatarScript::Kind::Redirect: {
    if (link.empty())
      return {404, "text/plain", "not found\n"};
    HttpResponse response{302, "text/plain", ""};
    response.headers.emplace_back("Location", link);
    return response;
  }
  case AvatarScript::Kind::Garbage:
    return {200, "image/png", "\x89PNx this is no picture at all"};
  case AvatarScript::Kind::NotFound:
    return {404, "text/plain", "not found\n"};
  case AvatarScript::Kind::Picture:
    break;
  }
  if (!script->file.empty())
    return fileAnswer(script->file, 0);
  return {200, "image/png", solidPng(kAvatarSize, kAvatarSize, 0x3366cc)};
}

HttpResponse FileServer::Impl::answer(const std::string& path, const HttpRequest& request,
                                      const std::optional<FileScript>& script)
{
  if (request.method != "GET" && request.method != "HEAD")
    return {404, "text/plain", "not found\n"};
  if (script && !script->location.empty()) {
    HttpResponse response{script->status.value_or(302), "text/plain", ""};
    response.headers.emplace_back("Location", script->location);
    return response;
  }
  if (script && script->status && *script->status != 200)
    return {*script->status, "text/plain", "scripted answer\n"};
  if (script && script->emptyBody)
    return {200, contentTypeOf(path), ""};
  const std::uint64_t rate = script ? script->bytesPerSecond : 0;
  if (script && script->generatedBytes) {
    HttpResponse response{200, "application/octet-stream", ""};
    response.source = std::make_shared<PatternSource>(*script->generatedBytes, rate);
    return response;
  }
  if (resolve(path))
    return fileAnswer(path, rate);
  if (signer && path.size() > 4 && path.ends_with(".sig"))
    return signatureOf(path.substr(0, path.size() - 4));
  if (const auto size = defaultPictureSize(path)) {
    HttpResponse response{200, "image/png", solidPng(size->first, size->second, 0x999999)};
    if (rate) {
      response.source = std::make_shared<PatternSource>(response.body.size(), rate, response.body);
      response.body.clear();
    }
    return response;
  }
  return {404, "text/plain", "not found\n"};
}

void FileServer::Impl::serve(const HttpRequest& request, const HttpReply& reply)
{
  const auto question = request.target.find('?');
  const std::string query = question == std::string::npos ? std::string() : request.target.substr(question + 1);
  const auto decoded = s3::percentDecode(request.target.substr(0, question));
  {
    std::lock_guard lock(mutex);
    records.push_back({request.method, request.target,
                       headerValue(headerFields(request.head), "User-Agent").value_or(""), request.secure});
    while (records.size() > kMaxRecords)
      records.pop_front();
  }
  if (!decoded)
    return reply({400, "text/plain", "the path is not percent-encoded correctly\n"});
  const std::string& path = *decoded;

  std::chrono::milliseconds delay{0};
  HttpResponse response;
  if (path.starts_with(kAvatar) && isDigest(path.substr(kAvatar.size())) && !scriptOf(path)) {
    response = avatar(path.substr(kAvatar.size()), query, &delay);
  } else {
    const auto script = scriptOf(path);
    if (script)
      delay = script->delay;
    response = answer(path, request, script);
  }
  replyAfter(io, delay, reply, std::move(response));
}

FileServer::FileServer(asio::io_context& io, std::string folder, std::shared_ptr<const Ed25519Signer> signer)
  : impl_(std::make_shared<Impl>(io, std::move(folder), std::move(signer)))
{
}

FileServer::~FileServer() = default;

void FileServer::addRoutes(HttpRouter& router)
{
  router.setFallback([impl = impl_](HttpRequest request, HttpReply reply) { impl->serve(request, reply); });
}

std::string FileServer::set(const std::string& path, FileScript script)
{
  if (path.empty() || path.front() != '/')
    return "a path begins with \"/\"";
  if (script.status && (*script.status < 100 || *script.status > 599))
    return "a status is 100 to 599";
  if (!script.location.empty() && script.location.find_first_of("\r\n") != std::string::npos)
    return "a location is one line";
  if (script.generatedBytes && *script.generatedBytes > kMaxGeneratedBytes)
    return "a generated body is at most 16 GiB";
  if (script.signature == FileScript::Signature::Other && script.signatureOf.empty())
    return "another file's signature needs that file's path";
  script.delay = std::clamp(script.delay, std::chrono::milliseconds(0), kMaxDelay);
  std::lock_guard lock(impl_->mutex);
  impl_->scripts[path] = std::move(script);
  return {};
}

std::string FileServer::setAvatar(const std::string& digest, AvatarScript script)
{
  if (!isDigest(digest))
    return "a digest is 32 lower-case hex digits";
  script.delay = std::clamp(script.delay, std::chrono::milliseconds(0), kMaxDelay);
  std::lock_guard lock(impl_->mutex);
  impl_->avatars[digest] = std::move(script);
  return {};
}

void FileServer::clear()
{
  std::lock_guard lock(impl_->mutex);
  impl_->scripts.clear();
  impl_->avatars.clear();
}

std::vector<FileRequest> FileServer::requests() const
{
  std::lock_guard lock(impl_->mutex);
  return {impl_->records.begin(), impl_->records.end()};
}

std::optional<std::string> FileServer::resolve(const std::string& path) const
{
  return impl_->resolve(path);
}

}  // namespace nsvc
