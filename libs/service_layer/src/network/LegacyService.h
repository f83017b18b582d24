#pragma once
// service::LegacyService, under the name "LegacyService": the place of the
// calls that older builds of the program still make. This build answers
// none of them; the service only takes the RPC service of its registry when
// it is created, so that it exists for the life of the registry like the
// other services of the server link. It offers nothing else.
//
// Thread rule: used on the thread of its registry. No lock.
#include "delegate/SmartPtr.h"
#include "service/Service.h"

namespace service {

class RpcService;

class LegacyService : public Service {
public:
  static constexpr const char cServiceName[] = "LegacyService";

  LegacyService();
  ~LegacyService() override;

  // Takes the registry's "RpcService" (empty where it has none).
  void onCreationDone() override;
  // Lets the RPC service go.
  void onShutdownBegin() override;

  const SmartPtr<RpcService>& rpc() const { return mRpc; }

private:
  SmartPtr<RpcService> mRpc;
};

}  // namespace service
