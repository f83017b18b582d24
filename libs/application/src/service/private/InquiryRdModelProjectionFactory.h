#pragma once
// application::service::InquiryRdModelProjectionFactory: makes the read
// model of one inquiry, one factory per job.
//
// Live: the inquiry (found by its identity, or given) and the objects
// around it are found in parallel: its three chats, and only where the
// inquiry names them its assigned supporter, its current client, its
// session and its description. Once all have answered, the read model
// cached in the local repository for that very inquiry object is the
// result; otherwise a new InquiryRdModelProjectionActive is made, bound in
// order (inquiry, chat and history, client, supporter, session,
// description, notes), started and cached in place of any earlier one.
// A missing chat, supporter, session or description fails the job with
// its error unchanged (the first one); a client that cannot be found does
// not: the model comes without one.
//
// Archived: a new InquiryRdModelProjectionArchive over the entry, not
// cached, made within the call; its report is posted and never fails.
//
// Exactly one callback runs, once, on the factory's thread; none when the
// facade is destroyed first.
//
// Thread rule: the constructing thread (the main thread); no lock.
#include "domainmodel/inquiry/InquiryArchived.h"
#include "domainmodel/inquiry/InquiryIdentity.h"
#include "service/private/FactoryLifeCycle.h"

namespace application::dm {
class Chat;
class Inquiry;
class InquiryDescription;
class LoggedOnUser;
class Session;
class Supporter;
}  // namespace application::dm

namespace application::service {

class InquiryRdModelProjectionFactory : public FactoryLifeCycle {
public:
  static SmartPtr<InquiryRdModelProjectionFactory> create(DO_Repository* repository);

  void create(const dm::InquiryIdentity& inquiry, const Success& success, const Failure& failure);
  void create(const SmartPtr<dm::Inquiry>& inquiry, const Success& success, const Failure& failure);
  void create(const SmartPtr<dm::InquiryArchived>& archived, const Success& success, const Failure& failure);

private:
  explicit InquiryRdModelProjectionFactory(DO_Repository* repository) : FactoryLifeCycle(repository) {}

  void onInquiryFound(const SmartPtr<dm::DomainObject>& object);
  void fillInquiry();
  void setChat(const SmartPtr<dm::DomainObject>& object);
  void setHistory(const SmartPtr<dm::DomainObject>& object);
  void setSupportNotes(const SmartPtr<dm::DomainObject>& object);
  void setSupporter(const SmartPtr<dm::DomainObject>& object);
  void setClient(const SmartPtr<dm::DomainObject>& object);
  void setSession(const SmartPtr<dm::DomainObject>& object);
  void setDescription(const SmartPtr<dm::DomainObject>& object);
  void onAllObjsFound();
  void onFailure(hx::ErrorID error);
  void release();

  SmartPtr<dm::Inquiry> mInquiry;
  SmartPtr<dm::Chat> mChat;
  SmartPtr<dm::Chat> mHistory;
  SmartPtr<dm::Chat> mSupportNotes;
  SmartPtr<dm::Supporter> mSupporter;
  SmartPtr<dm::LoggedOnUser> mClient;
  SmartPtr<dm::Session> mSession;
  SmartPtr<dm::InquiryDescription> mDescription;
  // An object of another class than asked fails the job.
  hx::ErrorID mWrongType = hx::NoError;
};

}  // namespace application::service
