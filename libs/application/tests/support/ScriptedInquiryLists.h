#pragma once
// A company's inquiry lists as the tests script them: a list whose entries
// the test writes, live read models with settable answers that a maker
// hands out when the test answers its requests, a session whose
// participants are set, and the read model of the lists over the scripted
// list and the company's archive in the supporter's process. Test thread
// only (a MainThreadQueue).
#include "domainmodel/inquiry/InquiriesImpl.h"
#include "domainmodel/inquiry/InquiriesRdModelProjection.h"
#include "support/SessionLinkDoubles.h"
#include "support/SupporterServicesWorld.h"

#include <gtest/gtest.h>

#include <deque>
#include <set>
#include <string>
#include <vector>

namespace application::testing {

// A company list whose entries the test writes; erasing an entry takes it
// out and is noted.
class ScriptedList : public dm::InquiriesImpl {
public:
  std::deque<dm::Identity> names;
  std::vector<std::string> erased;
  dm::IdentitiesBase<dm::Identity> inquiryTreatments() const override { return names; }
  void eraseFromList(const dm::InquiryIdentity& inquiry) override
  {
    erased.push_back(inquiry);
    names.erase(std::remove(names.begin(), names.end(), dm::Identity(inquiry)), names.end());
  }
  bool isConnectedToServer() const override { return true; }
  void script(std::deque<dm::Identity> listed)
  {
    names = std::move(listed);
    notifyChange();
  }
};

// A live read model with the answers the selections read.
class ScriptedModel : public dm::InquiryRdModelProjectionArchive {
public:
  dm::InquiryIdentity id;
  SmartPtr<dm::Inquiry> live;
  SmartPtr<dm::Session> session;
  std::string sessionId;
  std::string reservedFor, assignedTo, assignedIdentity;

  dm::InquiryIdentity identity() const override { return id; }
  bool isValid() const override { return true; }
  bool isActiveInquiry() const override { return true; }
  SmartPtr<dm::Inquiry> inquiry() const override { return live; }
  bool isReservedSupporter(const SmartPtr<dm::Supporter>& s) const override { return s && reservedFor == s->accountName(); }
  bool isAssignedSupporter(const SmartPtr<dm::Supporter>& s) const override { return s && assignedTo == s->accountName(); }
  bool isAssignedSupporterIdentity(const SmartPtr<dm::Supporter>& s) const override
  {
    return s && !assignedIdentity.empty() && assignedIdentity == std::string(s->userIdentity());
  }
  dm::SessionIdentity assignedSessionIdentity() const override { return dm::SessionIdentity(sessionId); }
  SmartPtr<dm::Session> assignedSession() const override { return session; }
  bool hasAssignedSession() const override { return bool(session); }
  bool isWithActiveRemoteAccess() const override { return bool(session); }
};

class ParticipantSession : public SessionDouble {
public:
  std::set<std::string> participants;
  bool isSessionParticipant(const SmartPtr<dm::User>& user) const override
  {
    return user && participants.count(std::string(user->userIdentity())) != 0;
  }
};

using CountedArchivedModel = Counted<dm::InquiryRdModelProjectionArchive>;

// Counts the change notifications of the read model.
struct ListChangeCounter : hx::delegate::CallBack {
  int changes = 0;
  ~ListChangeCounter() override { disconnect_all(); }
  void onChange() { ++changes; }
};

class ListsReadModel : public SupporterServicesWorld {
protected:
  struct Pending {
    dm::InquiryIdentity identity;
    service::DO_Repository::RdModelSuccess success;
    service::DO_Repository::Failure failure;
  };

  ListsReadModel()
  {
    owner.facade->localRepo()->creator().registerType<CountedArchivedModel>();
    CountedArchivedModel::names.clear();
    owner.facade->setInquiryRdModelProjectionMaker(
        [this](const dm::InquiryIdentity& inquiry, const service::DO_Repository::RdModelSuccess& success,
               const service::DO_Repository::Failure& failure) { pending.push_back({inquiry, success, failure}); });
    list = SmartPtr<ScriptedList>(new ScriptedList);
    model = keep(owner.facade->createLocalSingleton<dm::InquiriesRdModelProjection>(SmartPtr<dm::Inquiries>(list.get()),
                                                                                 archive));
    model->changeSignal().connect(&probe, &ListChangeCounter::onChange);
  }

  std::vector<std::string> requested() const
  {
    std::vector<std::string> out;
    for (const Pending& p : pending) out.push_back(p.identity);
    return out;
  }
  // Answers the oldest request for the identity with a new scripted model.
  SmartPtr<ScriptedModel> answer(const std::string& identity)
  {
    for (auto it = pending.begin(); it != pending.end(); ++it) {
      if (it->identity != dm::InquiryIdentity(identity)) continue;
      SmartPtr<ScriptedModel> made(new ScriptedModel);
      made->id = dm::InquiryIdentity(identity);
      const service::DO_Repository::RdModelSuccess success = it->success;
      pending.erase(it);
      success(SmartPtr<dm::InquiryRdModelProjection>(made.get()));
      main.drain();
      return made;
    }
    ADD_FAILURE() << "no request for " << identity;
    return SmartPtr<ScriptedModel>();
  }
  void fail(const std::string& identity, hx::ErrorID error)
  {
    for (auto it = pending.begin(); it != pending.end(); ++it) {
      if (it->identity != dm::InquiryIdentity(identity)) continue;
      const service::DO_Repository::Failure failure = it->failure;
      pending.erase(it);
      failure(error);
      main.drain();
      return;
    }
    ADD_FAILURE() << "no request for " << identity;
  }
  // An archive entry of an inquiry that exists nowhere else, reserved for
  // that account when one is given.
  void archiveEntry(const std::string& identity, const std::string& reservedFor = std::string())
  {
    SmartPtr<dm::Inquiry> bare(new dm::Inquiry);
    bare->setIdentity(identity);
    if (!reservedFor.empty()) bare->reserveForSupporter("Kollege", reservedFor, dm::CompanyAccountIdentity("acme"));
    archive->syncInquiry(dm::InquiryArchived::createArchive(SmartPtr<dm::InquiryRdModelProjection>(), bare));
    main.drain();
  }
  void script(std::deque<dm::Identity> names)
  {
    list->script(std::move(names));
    main.drain();
  }

  std::vector<Pending> pending;
  SmartPtr<ScriptedList> list;
  SmartPtr<dm::InquiriesRdModelProjection> model;
  ListChangeCounter probe;
};

}  // namespace application::testing
