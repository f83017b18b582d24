#include "middleware/common/MsgFactory.h"

namespace service::middleware {

SmartPtr<RpcMsg> MsgFactory::createOutgoingRpcMsg(const Addr& addr, const std::string& params)
{
  SmartPtr<RpcMsg> msg(new RpcMsg(addr, mHome, params, mNextSeq));
  ++mNextSeq;
  return msg;
}

SmartPtr<RpcSuccessMsg> MsgFactory::createRpcSuccessMsg(const std::string& sender, std::uint32_t id)
{
  return SmartPtr<RpcSuccessMsg>(new RpcSuccessMsg(sender, id, std::string()));
}

SmartPtr<RpcErrorMsg> MsgFactory::createRpcFailureMsg(const std::string& sender, std::uint32_t id, hx::ErrorID code)
{
  return SmartPtr<RpcErrorMsg>(new RpcErrorMsg(sender, id, code));
}

}  // namespace service::middleware
