#include "middleware/common/RpcEndpoint.h"

namespace service::middleware {

RpcEndpoint::RpcEndpoint() = default;

RpcEndpoint::~RpcEndpoint() { disconnect_all(); }

void RpcEndpoint::onCreationDone() { mCreationDone = true; }

void RpcEndpoint::onShutdownBegin() { mShutdownBegun = true; }

}  // namespace service::middleware
