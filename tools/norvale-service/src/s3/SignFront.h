#pragma once
// The "s3::sign_request" method of the server endpoint:
//
//   params ["putObject" | "putObjectAcl" | "deleteObject",
//           [["ACL", acl], ["Bucket", bucket], ["Key", key]]]
//   (the pairs in ascending order of their names; "ACL" for putObjectAcl
//   only) -> [url]
//
// The URL is presigned (SigV4.h) for the endpoint host, path-style, in the
// configured scheme: PUT for putObject, PUT "?acl" with the signed query
// parameter "x-amz-acl" for putObjectAcl, DELETE for deleteObject. Params
// of another shape get sl_DataContentError; without a secret every call
// gets hx_WrongParameter. Each call is kept with its params exactly as
// received (calls()); a test can order URLs that have already expired.
//
// serve and the others of RpcServices on the network thread; calls,
// orderExpired and clearCalls from any thread.
#include "rpc/RpcServices.h"
#include "s3/S3Settings.h"

#include <chrono>
#include <deque>
#include <functional>
#include <mutex>

namespace nsvc::s3 {

struct SignCall {
  std::uint64_t connection = 0;
  std::string params;  // as received
};

// Reads the params of a sign request; empty, with the reason, for another
// shape. Pure function on untrusted text.
struct SignParams {
  std::string operation;
  std::string acl;  // putObjectAcl only
  std::string bucket;
  std::string key;
};
std::optional<SignParams> readSignParams(std::string_view params, std::string* why = nullptr);

class SignFront : public rpc::RpcServices {
public:
  using Clock = std::function<std::chrono::system_clock::time_point()>;
  static constexpr std::size_t kMaxCalls = 10'000;  // the oldest go first

  // `settings` must outlive the front.
  SignFront(const S3Settings& settings, Clock clock) : settings_(settings), clock_(std::move(clock)) {}

  // The URL for `params` now, as serve answers it.
  std::optional<std::string> sign(const SignParams& params);
  // A URL of any method the endpoint serves, for tests that need one the
  // client never asks for (GET); `acl` non-empty adds "x-amz-acl".
  std::string presignFor(const std::string& method, const std::string& bucket, const std::string& key,
                         const std::string& acl, bool aclStep, std::chrono::seconds expires);

  // The next `count` URLs are dated so far back that they have expired.
  void orderExpired(std::size_t count);
  std::vector<SignCall> calls() const;
  void clearCalls();

  bool serves(std::string_view member) const override;
  rpc::Served serve(std::uint64_t connection, std::string_view member, std::string_view params,
                    const std::string& id) override;
  std::vector<rpc::Outgoing> ended(std::uint64_t) override { return {}; }
  std::vector<rpc::Outgoing> tick() override { return {}; }
  std::optional<std::string> loggedParams(std::string_view, std::string_view) const override { return std::nullopt; }

private:
  const S3Settings& settings_;
  Clock clock_;
  mutable std::mutex mutex_;
  std::size_t expired_ = 0;
  std::deque<SignCall> calls_;
};

}  // namespace nsvc::s3
