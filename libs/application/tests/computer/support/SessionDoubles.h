#pragma once
// The session side the resource's caller check reads: a session whose open
// state, presenter and controller the test sets, a read model that hands
// it (or a copy of the real support session) out as the inquiry's assigned
// session, and the calls that make the local computer attend such an
// inquiry. A followed session adds who takes part, whether the copy is in
// sync, the session name and the presenter's description, for the views
// that follow a session. Test thread only.
#include "domainmodel/session/Session.h"
#include "domainmodel/user/LastingUserDescription.h"
#include "support/InquiryDoubles.h"

#include <set>
#include <string>

namespace application::testing {

class FakeSession : public dm::Session {
public:
  bool open = true;
  dm::UserIdentity presenter, controller;
  bool isOpen() const override { return open; }
  dm::UserIdentity currentPresentingParticipantIdentity() const override { return presenter; }
  dm::UserIdentity currentControlingParticipantIdentity() const override { return controller; }
  void serialize(sl::Message&) const override {}
};

// Open and in sync unless told otherwise; the members take part.
class FollowedSession : public FakeSession {
public:
  std::set<std::string> members;
  bool synced = true;
  dm::SessionNameIdentity name;
  SmartPtr<dm::LastingUserDescription> presenterDescription;
  bool isOpenAndInSync() const override { return open && synced; }
  bool isInSession(const dm::UserIdentity& identity) const override
  {
    return open && members.count(std::string(identity)) != 0;
  }
  dm::SessionNameIdentity sessionNameIdentity() const override { return name; }
  SmartPtr<dm::LastingUserDescription> currentPresentingParticipant() const override { return presenterDescription; }
};

class RdModelWithSession : public FakeRdModel {
public:
  SmartPtr<dm::Session> session;
  SmartPtr<dm::Session> assignedSession() const override { return session; }
};

// The membership's current inquiry gets `session` as its assigned session
// (and its observers are told).
inline void attend(FakeLocalComputerInquiry& membership, const SmartPtr<dm::Session>& session)
{
  const SmartPtr<RdModelWithSession> inquiry(new RdModelWithSession);
  inquiry->session = session;
  membership.current = inquiry;
  membership.notifyChange();
}

// The computer's current inquiry gets `session` as its assigned session.
inline void attend(FakeLocalComputer& computer, const SmartPtr<dm::Session>& session)
{
  const SmartPtr<FakeLocalComputerInquiry> membership(new FakeLocalComputerInquiry);
  attend(*membership, session);
  computer.membership = membership;
}

// An open session double published at `sessionAddress`, with the
// presenter and controller given.
inline SmartPtr<FakeSession> fakeSession(const std::string& sessionAddress, const std::string& presenter,
                                         const std::string& controller)
{
  const SmartPtr<FakeSession> session(new FakeSession);
  session->setForeign(true);
  session->setObjAddr(sessionAddress);
  session->presenter = dm::UserIdentity(presenter);
  session->controller = dm::UserIdentity(controller);
  return session;
}

// The computer's current inquiry gets an open session, a copy published at
// `sessionAddress`, with the presenter and controller given; the session
// is returned for the test to change.
inline SmartPtr<FakeSession> attendSession(FakeLocalComputer& computer, const std::string& sessionAddress,
                                           const std::string& presenter, const std::string& controller)
{
  const SmartPtr<FakeSession> session = fakeSession(sessionAddress, presenter, controller);
  attend(computer, session);
  return session;
}

}  // namespace application::testing
