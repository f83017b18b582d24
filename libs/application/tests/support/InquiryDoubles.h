#pragma once
// Doubles of the inquiry side the user objects query: an inquiry that
// records attends and leaves and answers as the test says, a read model
// with settable answers, the local computer's membership and the local
// computer that hands it out. Test thread only.
#include "domainmodel/computer/Computer.h"
#include "domainmodel/computer/LocalComputer.h"
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/inquiry/InquiryRdModelProjectionArchive.h"
#include "domainmodel/inquiry/LocalComputerInquiry.h"
#include "domainmodel/user/ConsoleUser.h"
#include "domainmodel/user/LoggedOnUser.h"
#include "domainmodel/user/User.h"

#include <string>
#include <vector>

namespace application::testing {

class FakeInquiry : public dm::Inquiry {
public:
  // What the next attend or leave answers: NoError is done.
  hx::ErrorID attendAnswer = hx::NoError;
  hx::ErrorID leaveAnswer = hx::NoError;
  // "attend <user identity>" or "leave <user identity>", in call order.
  std::vector<std::string>* journal = nullptr;
  std::vector<std::string> calls;

  void attendVeryFirstTime(const SmartPtr<dm::User>& user, const Done& success, const Failure& failure) override
  {
    record("attend", user);
    answer(attendAnswer, success, failure);
  }
  void leaveByClientItself(const SmartPtr<dm::User>& user, const Done& success, const Failure& failure) override
  {
    record("leave", user);
    answer(leaveAnswer, success, failure);
  }

private:
  void record(const std::string& what, const SmartPtr<dm::User>& user)
  {
    const std::string entry = what + " " + (user ? user->getIdentity() : std::string("none"));
    calls.push_back(entry);
    if (journal) journal->push_back(getIdentity() + ": " + entry);
  }
  static void answer(hx::ErrorID error, const Done& success, const Failure& failure)
  {
    if (error == hx::NoError) {
      if (success) success();
    } else if (failure) {
      failure(error);
    }
  }
};

// The archived read model answers every other question with its empty
// values, so only the answers the user objects ask for are settable.
class FakeRdModel : public dm::InquiryRdModelProjectionArchive {
public:
  SmartPtr<dm::Inquiry> live;
  dm::InquiryIdentity id;
  bool fresh = false, assigned = false, finished = false, erased = false;

  SmartPtr<dm::Inquiry> inquiry() const override { return live; }
  dm::InquiryIdentity identity() const override { return id; }
  bool isNew() const override { return fresh; }
  bool isAssigned() const override { return assigned; }
  bool isFinished() const override { return finished; }
  bool isErased() const override { return erased; }
};

class FakeLocalComputerInquiry : public dm::LocalComputerInquiry {
public:
  SmartPtr<dm::InquiryRdModelProjection> current;
  SmartPtr<dm::User> myself;

  bool hasCurrentInquiry() const override { return bool(current); }
  bool withinActiveInquiry() const override { return current && !current->isFinished() && !current->isErased(); }
  void set(const SmartPtr<dm::LocalComputer>&) override {}
  SmartPtr<dm::InquiryRdModelProjection> currentInquiry() const override { return current; }
  SmartPtr<dm::User> myselfWithinInquiry() const override { return myself; }
};

// Registered in the local repository's creator; the test sets the
// membership it hands out through the one instance.
class FakeLocalComputer : public dm::LocalComputer {
public:
  SmartPtr<dm::LocalComputerInquiry> membership;
  // What the membership reads of the machine; the test announces a change
  // with notifyChange.
  SmartPtr<dm::Computer> pc;
  SmartPtr<dm::LoggedOnUser> loggedOn;
  SmartPtr<dm::ConsoleUser> console;
  SmartPtr<dm::LocalComputerInquiry> localComputerInquiry() const override { return membership; }
  SmartPtr<dm::Computer> computer() const override { return pc; }
  SmartPtr<dm::LoggedOnUser> loggedOnUserPtr() const override { return loggedOn; }
  SmartPtr<dm::ConsoleUser> consoleUserPtr() const override { return console; }
};

}  // namespace application::testing
