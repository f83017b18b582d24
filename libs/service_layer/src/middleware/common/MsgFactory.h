#pragma once
// service::middleware::MsgFactory: gives the requests of one endpoint their
// sender (the endpoint's home name) and their sequence numbers, 0 first,
// wrapping after 4294967295; makes the replies to received calls. Used on
// its endpoint's thread only; no lock.
#include "ErrorID.h"
#include "delegate/SmartPtr.h"
#include "middleware/common/RpcMsg.h"
#include "middleware/common/RpcResponse.h"

#include <cstdint>
#include <string>

namespace service::middleware {

class MsgFactory {
public:
  // A request from the home name with the next number, which is then used up.
  SmartPtr<RpcMsg> createOutgoingRpcMsg(const Addr& addr, const std::string& params);
  // A success reply with an empty result, filled in by whoever answers.
  static SmartPtr<RpcSuccessMsg> createRpcSuccessMsg(const std::string& sender, std::uint32_t id);
  static SmartPtr<RpcErrorMsg> createRpcFailureMsg(const std::string& sender, std::uint32_t id, hx::ErrorID code);

  const std::string& home() const { return mHome; }
  void setHome(const std::string& home) { mHome = home; }
  // The number the next request gets, and passing it over unused.
  std::uint32_t nextSeq() const { return mNextSeq; }
  void skipSeq() { ++mNextSeq; }
  // Moves the counter (tests start it just below the wrap).
  void setNextSeq(std::uint32_t next) { mNextSeq = next; }

private:
  std::string mHome;
  std::uint32_t mNextSeq = 0;
};

}  // namespace service::middleware
