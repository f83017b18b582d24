#pragma once
// service::UrpClientServiceImpl: the "UrpClientService" of the program. It
// makes a new UrpRemoteAccessEndpoint on this service's repository for every
// caller, hands it out under a shared pointer and watches it through a
// weak reference only. Endpoints still alive at shutdown are not reported.
//
// Made by a service repository (it needs one). Thread rule: that of
// Service (the owning thread only).
#include "remoteAccess/HandedOutEndpoints.h"
#include "remoteAccess/urp/UrpClientService.h"

namespace service {

class UrpClientServiceImpl : public UrpClientService {
public:
  // The endpoint's own onCreationDone is not called here.
  boost::shared_ptr<IRemoteAccessEndpoint> createRemoteAccessEndpoint() override;

  void onCreationDone() override;
  void onShutdownBegin() override;

  const HandedOutEndpoints& handedOut() const { return mEndpoints; }

private:
  HandedOutEndpoints mEndpoints;
};

}  // namespace service
