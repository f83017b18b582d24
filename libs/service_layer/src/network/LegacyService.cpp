#include "network/LegacyService.h"

#include "rpc/RpcService.h"

namespace service {

LegacyService::LegacyService() = default;
LegacyService::~LegacyService() = default;

void LegacyService::onCreationDone()
{
  Service::onCreationDone();
  mRpc = instance<RpcService>();
}

void LegacyService::onShutdownBegin()
{
  mRpc.reset();
  Service::onShutdownBegin();
}

}  // namespace service
