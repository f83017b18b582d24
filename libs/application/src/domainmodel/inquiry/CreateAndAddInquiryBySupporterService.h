#pragma once
// application::dm::CreateAndAddInquiryBySupporterService
// ("CreateAndAddInquiryBySupporterService", "1.0"): one operation for one
// supporter that ends in the domain model after the server did its work.
// The three creating operations make a new inquiry through the repository
// (reasons 4, 2 and 5 of creation) and report the list read model's model
// of it once the list read model holds it; createSessionForInquiry starts
// a session on the bound inquiry and reports once the inquiry (or its
// bound read model) shows it.
//
// The service holds itself while an operation runs and lets go at its end;
// between operations it is idle and starts the next from scratch with the
// callbacks given with it. The waits have no time-out: an operation that
// never sees its result waits until the facade's end (or onShutdownBegin),
// which drops it without a report and lets go of the service.
//
// Failures: a creating operation without supporter or list read model gets
// tirem_InvalidParameter and contacts no repository; the repository's and
// the factory's errors reach the caller unchanged; a failed session start
// is logged and reported.
//
// Thread rule: the thread that owns the domain model; no locks.
#include "delegate/CallBack.h"
#include "delegate/SmartPtr.h"
#include "domainmodel/DO_Shortcuts.h"
#include "domainmodel/DomainObject.h"
#include "domainmodel/inquiry/InquiryIdentity.h"
#include "ErrorID.h"

#include <boost/function.hpp>

namespace application::dm {

class Inquiry;
class InquiriesRdModelProjection;
class InquiryRdModelProjection;
class RemoteAccessConfigurationValue;
class Supporter;

class CreateAndAddInquiryBySupporterService : public DomainObjectTraits<LocalObject>,
                                              public hx::delegate::CallBack,
                                              public DO_Shortcuts {
public:
  static constexpr const char* cTypeName = "CreateAndAddInquiryBySupporterService";
  static constexpr const char* cVersion = "1.0";

  using Success = boost::function<void(const SmartPtr<DomainObject>&)>;
  using Failure = boost::function<void(hx::ErrorID)>;
  using ConfigurationPtr = SmartPtr<RemoteAccessConfigurationValue>;

  CreateAndAddInquiryBySupporterService();
  ~CreateAndAddInquiryBySupporterService() override;

  std::string getType() const override { return cTypeName; }
  std::string getVersion() const override { return cVersion; }
  // Follows the facade's end.
  void onCreationDone() override;
  // Drops every connection and the self reference of a waiting operation,
  // which then never reports.
  void onShutdownBegin() override;

  void set(const SmartPtr<Supporter>& supporter) { mSupporter = supporter; }
  void set(const SmartPtr<Inquiry>& inquiry) { mInquiry = inquiry; }
  void set(const SmartPtr<InquiriesRdModelProjection>& list) { mListModel = list; }
  void set(const SmartPtr<InquiryRdModelProjection>& model) { mInquiryModel = model; }

  void createAndAddInquiryWithRemoteAccess(const ConfigurationPtr& configuration, const Success& success,
                                           const Failure& failure);
  void createAndAddInquiryForRH_Access(const ConfigurationPtr& configuration, const Success& success,
                                       const Failure& failure);
  void createAndAddInquiry(const Success& success, const Failure& failure);
  void createSessionForInquiry(const ConfigurationPtr& configuration, const Success& success,
                               const Failure& failure);

  // The bound read model's inquiry, else the bound inquiry.
  SmartPtr<Inquiry> inquiry() const;
  // The identity waited for; empty between operations.
  const InquiryIdentity& waitedFor() const { return mIdentity; }

  // The steps, reached through the service's own connections.
  void onInquiryCreated(const SmartPtr<DomainObject>& inquiry);
  void onListChanged();
  void onSessionCreated();
  void onInquiryModelChanged();
  void onInquiryChanged();
  void onFailure(hx::ErrorID error);

private:
  enum class Creation { WithRemoteAccess, ForRemoteHostAccess, WithoutSession };
  void begin(const Success& success, const Failure& failure);
  void create(Creation kind, const ConfigurationPtr& configuration, const Success& success, const Failure& failure);
  void succeed(const SmartPtr<DomainObject>& result);
  void end();

  SmartPtr<InquiriesRdModelProjection> mListModel;
  SmartPtr<InquiryRdModelProjection> mInquiryModel;
  SmartPtr<Inquiry> mInquiry;
  SmartPtr<Supporter> mSupporter;
  ConfigurationPtr mConfiguration;
  SmartPtr<CreateAndAddInquiryBySupporterService> mSelf;
  InquiryIdentity mIdentity;
  Success mSuccess;
  Failure mFailure;
};

}  // namespace application::dm
