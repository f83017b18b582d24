#pragma once
// What the tests of the states that follow an inquiry share: the events
// that carry a user and a read model, a read model whose client, session
// and supporter facts the test sets, and a participant that notes what the
// inquiry and leave events carry; an execute service that records the
// requests for root rights and starts nothing. Main thread of the child
// only.
#include "support/StateMachineWorld.h"

#pragma push_macro("emit")
#undef emit
#include "domainmodel/inquiry/InquiryAbstractValue.h"
#include "process/ExecuteServiceImpl.h"
#pragma pop_macro("emit")

#include <vector>

namespace client::testing {

using User = SmartPtr<application::dm::LoggedOnUser>;
using ReadModel = SmartPtr<application::dm::InquiryRdModelProjection>;
using WaitEvent = application::AppEvent<application::ENTER_WAIT_FOR_SUPPORTER_EVENT, User, ReadModel>;
using InquiryEvent = application::AppEvent<application::ENTER_INQUIRY_EVENT, User, ReadModel>;
using LeaveSessionEvent =
    application::AppEvent<application::LEAVE_SESSION_EVENT, SmartPtr<application::dm::InquiryAbstractValue>>;

// A read model whose client the test names.
class ClientRdModel : public FakeRdModel {
public:
  SmartPtr<application::dm::User> client;
  bool lost = false, remoteAccess = false, unclaimed = false, reserved = false;
  bool isClientOfInquiry(const SmartPtr<application::dm::User>& user) const override
  {
    return user && client && user.get() == client.get();
  }
  bool lostAssignedSupporter() const override { return lost; }
  bool isWithActiveRemoteAccess() const override { return remoteAccess; }
  bool isUnclaimed() const override { return unclaimed; }
  bool isReserved() const override { return reserved; }
};

// Notes the read models that ENTER_INQUIRY_EVENT and the summaries that
// LEAVE_SESSION_EVENT carry.
class InquiryCatch : public application::EventBusEndpoint {
public:
  explicit InquiryCatch(application::EventBus& bus) : EventBusEndpoint(bus, 20) {}
  ~InquiryCatch() override { disconnect_all(); }
  void onEventBus(const boost::shared_ptr<QEvent>& event) override
  {
    if (const auto* entered = dynamic_cast<const InquiryEvent*>(event.get())) carried.push_back(entered->value2);
    if (const auto* left = dynamic_cast<const LeaveSessionEvent*>(event.get())) summaries.push_back(left->value1);
  }
  std::vector<ReadModel> carried;
  std::vector<SmartPtr<application::dm::InquiryAbstractValue>> summaries;
};

// Records the rights requests and starts nothing; answers inside the call.
class RecordingRootRights : public ::service::ExecuteServiceImpl {
public:
  std::vector<unsigned> requests;
  void obtainRootRightsForCurrentSession(const ::service::SystemAccount&, unsigned timeOutMs,
                                         const StartResult& onResult) override
  {
    requests.push_back(timeOutMs);
    if (onResult) onResult(hx::NoError, 0);
  }
};

}  // namespace client::testing
