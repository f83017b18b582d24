#include "presentation/UI/ChatServerTime.h"

#include "rpc/RpcService.h"
#include "service/ServiceRepository.h"

application::dm::DateTime ChatServerTime::now(::service::ServiceRepository* services)
{
  if (services != nullptr)
    if (const auto rpc = services->instance<::service::RpcService>()) return rpc->currentServerTime();
  return application::dm::DateTime::Current();
}
