#include "web/WebDocuments.h"

#include "DelayedReply.h"
#include "HttpMessage.h"
#include "HttpRouter.h"

#include <boost/asio/io_context.hpp>
#include <boost/json/serialize.hpp>
#include <boost/json/string.hpp>

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>
#include <optional>

namespace nsvc {

namespace {
namespace asio = boost::asio;
namespace json = boost::json;

constexpr const char* kJson = "application/json";

bool isAge(const std::string& name)
{
  std::string lower(name);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  return lower == "age";
}

std::map<std::string, WebAnswer> defaults(const std::string& bucket, const std::string& bucketHost)
{
  std::map<std::string, WebAnswer> documents;
  documents["/alive/check.json"] = {200, {{"Content-Type", kJson}}, R"(["ok",[]])"};
  documents["/services.json"] = {200,
                                 {{"Content-Type", kJson}},
                                 R"(["jumpLinkBaseUrl","http://127.0.0.1:8080/jump/",)"
                                 R"("s3BucketUrl",)" + json::serialize(json::string(bucketHost)) + "," +
                                 R"("s3BucketName",)" + json::serialize(json::string(bucket)) + "," +
                                 R"("portalBaseUrl","http://127.0.0.1:8080/portal/"])"};
  return documents;
}
}  // namespace

struct WebDocuments::Impl : std::enable_shared_from_this<WebDocuments::Impl> {
  Impl(asio::io_context& io, std::string bucket, std::string bucketHost)
    : io(io), bucket(std::move(bucket)), bucketHost(std::move(bucketHost)), documents(defaults(this->bucket, this->bucketHost))
  {
  }

  void serve(const HttpRequest& request, const HttpReply& reply);

  asio::io_context& io;
  const std::string bucket;
  const std::string bucketHost;
  mutable std::mutex mutex;
  std::map<std::string, WebAnswer> documents;
  std::map<std::string, std::size_t> counts;
};

void WebDocuments::Impl::serve(const HttpRequest& request, const HttpReply& reply)
{
  const std::string path = request.target.substr(0, request.target.find('?'));
  std::optional<WebAnswer> answer;
  {
    std::lock_guard lock(mutex);
    ++counts[path];
    const auto it = documents.find(path);
    if (it != documents.end())
      answer = it->second;
  }
  if (!answer)
    return reply({404, "text/plain", "not found\n"});

  HttpResponse response;
  response.status = answer->status;
  response.contentType = kJson;
  response.body = std::move(answer->body);
  response.abort = answer->closeWithoutAnswer;
  for (auto& [name, value] : answer->headers) {
    std::string lower(name);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    if (lower == "content-type")
      response.contentType = value;
    else
      response.headers.emplace_back(name, value);
  }
  replyAfter(io, answer->delay, reply, std::move(response));
}

WebDocuments::WebDocuments(asio::io_context& io, std::string bucket, std::string bucketHost)
  : impl_(std::make_shared<Impl>(io, std::move(bucket), std::move(bucketHost)))
{
}

WebDocuments::~WebDocuments() = default;

void WebDocuments::addRoutes(HttpRouter& router)
{
  router.setFallback([impl = impl_](HttpRequest request, HttpReply reply) { impl->serve(request, reply); });
}

std::string WebDocuments::set(const std::string& path, WebAnswer answer)
{
  if (path.empty() || path.front() != '/')
    return "a path begins with \"/\"";
  if (answer.status < 100 || answer.status > 599)
    return "a status is 100 to 599";
  if (answer.body.size() > kMaxBody)
    return "a body is at most 16 MiB";
  for (const auto& [name, value] : answer.headers)
    if (name.empty() || (name + value).find_first_of("\r\n:") < name.size() ||
        value.find_first_of("\r\n") != std::string::npos)
      return "a header field is a name and a value on one line";
  answer.delay = std::clamp(answer.delay, std::chrono::milliseconds(0), kMaxDelay);
  std::erase_if(answer.headers, [](const auto& field) { return isAge(field.first); });
  std::lock_guard lock(impl_->mutex);
  impl_->documents[path] = std::move(answer);
  return {};
}

void WebDocuments::clear()
{
  std::lock_guard lock(impl_->mutex);
  impl_->documents = defaults(impl_->bucket, impl_->bucketHost);
}

std::size_t WebDocuments::fetches(const std::string& path) const
{
  std::lock_guard lock(impl_->mutex);
  const auto it = impl_->counts.find(path);
  return it == impl_->counts.end() ? 0 : it->second;
}

}  // namespace nsvc
