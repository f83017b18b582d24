#include "s3/SignFront.h"

#include "StringPairs.h"
#include "rpc/ResultCodes.h"
#include "rpc/RpcMessage.h"
#include "s3/SigV4.h"

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <boost/json/value.hpp>

namespace nsvc::s3 {

namespace {
namespace json = boost::json;
constexpr std::string_view kMember = "s3::sign_request";
}  // namespace

std::optional<SignParams> readSignParams(std::string_view params, std::string* why)
{
  const auto fail = [&](const char* reason) -> std::optional<SignParams> {
    if (why)
      *why = reason;
    return std::nullopt;
  };
  json::error_code error;
  const json::value value = json::parse(params, error);
  if (error || !value.is_array() || value.as_array().size() != 2 || !value.as_array()[0].is_string())
    return fail("the params are [operation, [[name, value], ...]]");
  SignParams read;
  read.operation = std::string(value.as_array()[0].as_string());
  if (read.operation != "putObject" && read.operation != "putObjectAcl" && read.operation != "deleteObject")
    return fail("the operation is putObject, putObjectAcl or deleteObject");
  std::vector<std::pair<std::string, std::string>> pairs;
  if (!readStringPairs(value.as_array()[1], [&](std::string name, std::string text) {
        pairs.emplace_back(std::move(name), std::move(text));
      }))
    return fail("the dictionary is [[name, value], ...] of texts");
  const std::vector<std::string> expected = read.operation == "putObjectAcl"
                                              ? std::vector<std::string>{"ACL", "Bucket", "Key"}
                                              : std::vector<std::string>{"Bucket", "Key"};
  if (pairs.size() != expected.size())
    return fail("the dictionary names ACL (for putObjectAcl only), Bucket and Key, in this order");
  for (std::size_t i = 0; i < pairs.size(); ++i)
    if (pairs[i].first != expected[i])
      return fail("the dictionary names ACL (for putObjectAcl only), Bucket and Key, in this order");
  if (read.operation == "putObjectAcl")
    read.acl = pairs[0].second;
  read.bucket = pairs[pairs.size() - 2].second;
  read.key = pairs.back().second;
  if (read.bucket.empty() || read.key.empty())
    return fail("bucket and key are not empty");
  return read;
}

std::string SignFront::presignFor(const std::string& method, const std::string& bucket, const std::string& key,
                                  const std::string& acl, bool aclStep, std::chrono::seconds expires)
{
  PresignRequest request;
  request.scheme = settings_.urlScheme;
  request.host = settings_.host;
  request.method = method;
  request.path = "/" + uriEncode(bucket, false) + "/" + uriEncode(key, true);
  if (aclStep)
    request.extra.emplace_back("acl", "");
  if (!acl.empty())
    request.extra.emplace_back("x-amz-acl", acl);
  request.expires = expires;
  request.time = clock_();
  {
    std::lock_guard lock(mutex_);
    if (expired_ > 0) {
      --expired_;
      request.time -= expires + std::chrono::minutes(1);
    }
  }
  return presign({settings_.accessKey, settings_.secret, settings_.region}, request);
}

std::optional<std::string> SignFront::sign(const SignParams& params)
{
  if (settings_.secret.empty() || settings_.accessKey.empty())
    return std::nullopt;
  if (params.operation == "putObjectAcl")
    return presignFor("PUT", params.bucket, params.key, params.acl, true, settings_.expires);
  return presignFor(params.operation == "putObject" ? "PUT" : "DELETE", params.bucket, params.key, "", false,
                    settings_.expires);
}

void SignFront::orderExpired(std::size_t count)
{
  std::lock_guard lock(mutex_);
  expired_ = count;
}

std::vector<SignCall> SignFront::calls() const
{
  std::lock_guard lock(mutex_);
  return {calls_.begin(), calls_.end()};
}

void SignFront::clearCalls()
{
  std::lock_guard lock(mutex_);
  calls_.clear();
}

bool SignFront::serves(std::string_view member) const
{
  return member == kMember;
}

rpc::Served SignFront::serve(std::uint64_t connection, std::string_view, std::string_view params,
                             const std::string& id)
{
  {
    std::lock_guard lock(mutex_);
    calls_.push_back({connection, std::string(params)});
    while (calls_.size() > kMaxCalls)
      calls_.pop_front();
  }
  rpc::Served served;
  const auto read = readSignParams(params);
  if (!read) {
    served.replies.push_back(rpc::formatError(id, rpc::DataContentError));
    return served;
  }
  const auto url = sign(*read);
  if (!url) {
    served.replies.push_back(rpc::formatError(id, rpc::WrongParameter));
    return served;
  }
  served.replies.push_back(rpc::formatResult(id, "[" + json::serialize(json::string(*url)) + "]"));
  return served;
}

}  // namespace nsvc::s3
