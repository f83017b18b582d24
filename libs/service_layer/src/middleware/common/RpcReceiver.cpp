#include "middleware/common/RpcReceiver.h"

namespace service::middleware {

RpcReceiver::RpcReceiver() = default;

RpcReceiver::~RpcReceiver() = default;

void RpcReceiver::registerHandler(const std::string& name, const Handler& handler) { mReceivers[name] = handler; }

void RpcReceiver::invoke(const std::string& name, const std::string& sender, const std::string& params,
                         const ResultCallback& onResult, const ErrorCallback& onError) const
{
  const auto found = mReceivers.find(name);
  if (found == mReceivers.end() || found->second.empty()) {
    if (onError) onError(hx::sl_UnknownMethod);
    return;
  }
  found->second(sender, params, onResult, onError);
}

}  // namespace service::middleware
