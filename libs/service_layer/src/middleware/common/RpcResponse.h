#pragma once
// service::middleware::RpcResponse<T>: the base of both JSON-RPC replies,
// carrying the id of the request answered (sender name and sequence number,
// unchanged) and the answer:
// - RpcSuccessMsg (T = std::string): {"result":<result>,"id":["<sender>",<n>]}
//   with the result, a JSON array text, inserted as it is;
// - RpcErrorMsg (T = hx::ErrorID): {"error":[<code>,"<name>"],"id":[...]}
//   with the code as an unsigned decimal number and its name.
// The sender is written as an escaped JSON string; there is no length limit.
//
// Reading (fromJson) takes a parsed object: "id" as for a request; for a
// success "result" must be an array (kept as its compact text: the
// `compact` text the caller found in the received text already, see
// sl::CompactJsonMember, else written anew); for an error "error" an
// array that begins with an integer (the name is not read). Any other
// shape throws (an sl::JsonError).
//
// Shared through SmartPtr; not locked: one thread at a time.
#include "ErrorID.h"
#include "delegate/Obj.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sl {
class JsonMessage;
}

namespace service::middleware {

template <class T>
class RpcResponse : public hx::smart_ptr::Obj {
public:
  RpcResponse() = default;
  RpcResponse(const std::string& sender, std::uint32_t id, const T& value)
    : mSender(sender), mId(id), mValue(value)
  {
  }
  ~RpcResponse() override = default;

  boost::shared_ptr<std::string> asCompactJson() const { return asCompactJsonOf(mValue); }
  // The text of this reply with `value` as its answer instead of mValue, so
  // that a large answer is not first copied into the reply.
  boost::shared_ptr<std::string> asCompactJsonOf(const T& value) const;
  void fromJson(sl::JsonMessage& msg, std::optional<std::string_view> compact = std::nullopt);

  std::string mSender;
  std::uint32_t mId = 0;
  T mValue{};
};

using RpcSuccessMsg = RpcResponse<std::string>;
using RpcErrorMsg = RpcResponse<hx::ErrorID>;

template <>
boost::shared_ptr<std::string> RpcResponse<std::string>::asCompactJsonOf(const std::string& value) const;
template <>
void RpcResponse<std::string>::fromJson(sl::JsonMessage& msg, std::optional<std::string_view> compact);
template <>
boost::shared_ptr<std::string> RpcResponse<hx::ErrorID>::asCompactJsonOf(const hx::ErrorID& value) const;
template <>
void RpcResponse<hx::ErrorID>::fromJson(sl::JsonMessage& msg, std::optional<std::string_view> compact);

}  // namespace service::middleware
