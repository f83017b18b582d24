#pragma once
// application::service::InquiryFactory: creates and destroys a support
// request as a whole, one factory per job: the stored inquiry with its
// description object, its three chats (chat, history, support notes), its
// running number within the company and its entry in the company's list;
// for two supporter variants also its session.
//
// Creation: the company's list is looked up (by the company ID a customer
// typed, or through the supporter's account), the number drawn from the
// list's counter, the four parts made at once, then the inquiry stored with
// its values. A client's request is then stamped with the server time and
// its client data and text, attended by the local user (not awaited; a
// refusal is logged at LogError with the error's name) and entered into the
// list; a supporter's session variants start the session first and report
// only once it is linked. A restore from the archive keeps identity and
// number (the counter stays), gets new chats and description and has the
// archived values written back before it is listed.
//
// Errors come unchanged from the step that failed (the first one, after all
// parallel parts answered); nothing made is undone. A failed list lookup
// ends the job before anything is made or the counter raised.
//
// destroy unassigns the supporter, then removes session, the three chats,
// the inquiry and its description at once; one result after all six
// answered (the first error; an inquiry without session: hx_WrongName). It
// keeps no self-hold and leaves the company's list alone.
//
// Two programs that create inquiries for one company at the same moment may
// draw the same number: the number is only shown, nothing is keyed by it.
//
// Life cycle as every factory's (FactoryLifeCycle): the facade's end
// silences a running job. Thread rule: the main thread; no lock.
#include "ErrorID.h"
#include "delegate/SmartPtr.h"
#include "domainmodel/Identity.h"
#include "domainmodel/company/CompanyAccountNameIdentity.h"
#include "domainmodel/values/ModelEnumerations.h"
#include "service/private/FactoryLifeCycle.h"

#include <cstdint>
#include <string>

namespace application::dm {
class Chat;
class Inquiries;
class InquiryArchived;
class Inquiry;
class InquiryDescription;
class InquiryRdModelProjection;
class LoggedOnUser;
class RemoteAccessConfigurationValue;
class Supporter;
}  // namespace application::dm

namespace application::service {

class InquiryFactory : public FactoryLifeCycle {
public:
  using ConfigurationPtr = SmartPtr<dm::RemoteAccessConfigurationValue>;
  // No number drawn yet.
  static constexpr std::uint32_t cNoNumber = 0xFFFFFFFFu;
  static constexpr const char* cDefaultTitle = "Supportfall";

  static SmartPtr<InquiryFactory> create(DO_Repository* repository);
  ~InquiryFactory() override;

  void createByClient(const dm::CompanyAccountNameIdentity& company, const SmartPtr<dm::LoggedOnUser>& user,
                      const std::string& clientCompany, const std::string& clientName, const std::string& clientPhone,
                      const std::string& text, const std::string& title, const Success& success,
                      const Failure& failure);
  void createAndAddBySupporterWithSession(const SmartPtr<dm::Supporter>& supporter,
                                          const ConfigurationPtr& configuration, const Success& success,
                                          const Failure& failure);
  void createAndAddBySupporterForRH_Access(const SmartPtr<dm::Supporter>& supporter,
                                           const ConfigurationPtr& configuration, const Success& success,
                                           const Failure& failure);
  void createAndAddBySupporterWoSession(const SmartPtr<dm::Supporter>& supporter, const Success& success,
                                        const Failure& failure);
  void createAndAddFromInquiryArchive(const SmartPtr<dm::InquiryArchived>& archived,
                                      const SmartPtr<dm::Inquiries>& list, const Success& success,
                                      const Failure& failure);
  void destroy(const SmartPtr<dm::Inquiry>& inquiry, const Done& success, const Failure& failure);

private:
  using Completion = void (InquiryFactory::*)(const SmartPtr<dm::Inquiry>&);

  explicit InquiryFactory(DO_Repository* repository);

  void startBySupporter(const SmartPtr<dm::Supporter>& supporter, dm::ReasonOfInquiryCreation reason,
                        const ConfigurationPtr& configuration, Completion completion, const Success& success,
                        const Failure& failure);
  bool enter(const Success& success, const Failure& failure);
  void onListFound(const SmartPtr<dm::DomainObject>& list);
  void internalStartCreation(const SmartPtr<dm::Inquiries>& list, const SmartPtr<dm::Supporter>& supporter,
                             const dm::Identity& inquiry, Completion completion);
  void setChat(const SmartPtr<dm::DomainObject>& chat);
  void setHistory(const SmartPtr<dm::DomainObject>& chat);
  void setSupportNotes(const SmartPtr<dm::DomainObject>& chat);
  void setDescription(const SmartPtr<dm::DomainObject>& description);
  void onAllObjsFound();
  void onInquiryStored(const SmartPtr<dm::DomainObject>& inquiry);
  void onInquiryCreated(const SmartPtr<dm::Inquiry>& inquiry);
  void onInquiryCreatedForWithRemoteAccess(const SmartPtr<dm::Inquiry>& inquiry);
  void onInquiryRecreated(const SmartPtr<dm::Inquiry>& inquiry);
  void onInquiryReadModelRecreated(const SmartPtr<dm::InquiryRdModelProjection>& model);
  void onFailure(hx::ErrorID error);
  void complete(const SmartPtr<dm::Inquiry>& inquiry);
  void release();

  std::string mIdentity;
  std::uint32_t mNumber = cNoNumber;
  SmartPtr<dm::Inquiries> mList;
  SmartPtr<dm::Supporter> mSupporter;
  SmartPtr<dm::LoggedOnUser> mUser;
  SmartPtr<dm::Chat> mChat;
  SmartPtr<dm::Chat> mHistory;
  SmartPtr<dm::Chat> mSupportNotes;
  dm::CompanyAccountNameIdentity mCompany;
  SmartPtr<dm::InquiryDescription> mDescription;
  ConfigurationPtr mConfiguration;
  SmartPtr<dm::InquiryArchived> mArchived;
  Completion mCompletion = nullptr;
  dm::ReasonOfInquiryCreation mReason = dm::Unknown_Reason;
  std::string mClientCompany, mClientName, mClientPhone, mText, mTitle;
  hx::ErrorID mWrongType = hx::NoError;
};

}  // namespace application::service
