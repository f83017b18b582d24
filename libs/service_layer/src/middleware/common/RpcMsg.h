#pragma once
// service::middleware::RpcMsg: a JSON-RPC request, one compact JSON text:
//   {"method":"<endpoint>/<obj>::<foo>","params":<params>,"id":["<sender>",<n>]}
// The method and sender texts are written as JSON strings with escapes (a
// quote or a backslash in a name cannot break the text or add members;
// ordinary names come out unchanged); the params, a JSON array text, go in
// as they are. No length limit.
//
// Reading (fromJson) takes a parsed object: "method" a string (split into
// the address), "params" an array (kept as its compact text), "id" an
// array of a string and an integer (low 32 bits); other keys are ignored.
// `text`, when given, is the text the message was read from: params
// already in compact form there are taken from it as they are.
// Any other shape throws (an sl::JsonError), and the message is then
// unusable.
//
// Shared through SmartPtr (atomic counts); not locked: one thread at a time.
#include "delegate/Obj.h"
#include "middleware/common/Addr.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <string>
#include <string_view>

namespace sl {
class JsonMessage;
}

namespace service::middleware {

class RpcMsg : public hx::smart_ptr::Obj {
public:
  RpcMsg() = default;
  RpcMsg(const Addr& addr, const std::string& sender, const std::string& params, std::uint32_t id)
    : mAddr(addr), mSender(sender), mParams(params), mId(id)
  {
  }
  ~RpcMsg() override = default;

  // The wire text, without a line end.
  boost::shared_ptr<std::string> asCompactJson() const;
  void fromJson(sl::JsonMessage& msg, std::string_view text = {});

  Addr mAddr;
  std::string mSender;
  std::string mParams;
  std::uint32_t mId = 0;
};

}  // namespace service::middleware
