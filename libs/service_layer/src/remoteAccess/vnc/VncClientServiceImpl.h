#pragma once
// service::VncClientServiceImpl: the "VncClientService" of the program. It
// makes a new VncRemoteAccessEndpoint on this service's repository for every
// caller, hands it out under a shared pointer and watches it through a
// weak reference only. At shutdown each endpoint still alive is reported
// with one error line; none is touched.
//
// Made by a service repository (it needs one). Thread rule: that of
// Service (the owning thread only).
#include "remoteAccess/HandedOutEndpoints.h"
#include "remoteAccess/vnc/VncClientService.h"

namespace service {

class VncClientServiceImpl : public VncClientService {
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
