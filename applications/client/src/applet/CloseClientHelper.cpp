#include "applet/CloseClientHelper.h"

#pragma push_macro("emit")
#undef emit
#include "domainmodel/DO_Binder.h"
#include "domainmodel/computer/LocalComputer.h"
#include "domainmodel/inquiry/Inquiries.h"
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/inquiry/InquiryRdModelProjection.h"
#include "domainmodel/user/LoggedOnUser.h"
#include "domainmodel/user/OnOwnThread.h"
#include "presentation/applet/AppEvent.h"
#include "service/DO_Repository.h"
#pragma pop_macro("emit")

#include "presentation/UI/RequestSingleSessionClose.h"

using application::dm::DO_Binder;

namespace {

constexpr unsigned cHistory = 20;

// Rows of the question table, indexed by file transfers (4), own support
// case (2) and remote-host access (1).
using Question = void (CloseClientHelper::*)();
constexpr Question cSessionLeaveQuestions[8] = {
    &CloseClientHelper::createAndShowAskForSessionLeaveToSummary,
    &CloseClientHelper::createAndShowAskForSessionLeaveToCloseModule,
    &CloseClientHelper::createAndShowAskForSessionLeaveToSummayOfOwnSupportCase,
    &CloseClientHelper::createAndShowAskForSessionLeaveToCloseModuleOfOwnSupportCase,
    &CloseClientHelper::createAndShowAskForSessionLeaveToSummary_wActiveFileTransfers,
    &CloseClientHelper::createAndShowAskForSessionLeaveToCloseModule_wActiveFileTransfers,
    &CloseClientHelper::createAndShowAskForSessionLeaveToSummaryOfOwnSupportCase_wActiveFileTransfers,
    &CloseClientHelper::createAndShowAskForSessionLeaveToCloseModuleOfOwnSupportCase_wActiveFileTransfers,
};

}  // namespace

CloseClientHelper::CloseClientHelper(QWidget* parent, application::service::DO_Repository& repository,
                                     ::service::ServiceRepository&, application::EventBus& bus,
                                     const SmartPtr<application::dm::LoggedOnUser>& user,
                                     const SmartPtr<application::dm::InquiryRdModelProjection>& inquiry)
    : application::DM_AccessTools(&repository),
      application::EventBusEndpoint(bus, cHistory),
      mUser(user),
      mInquiry(inquiry),
      mParent(parent)
{
}

CloseClientHelper::~CloseClientHelper() { disconnect_all(); }

bool CloseClientHelper::isInRemoteAccess() const { return mInquiry && mInquiry->isWithActiveRemoteAccess(); }

bool CloseClientHelper::hasActiveFileTransfers() const
{
  if (!objects()) return false;
  const SmartPtr<application::dm::LocalComputer> computer = objects()->instance<application::dm::LocalComputer>();
  return computer && computer->hasActiveFileTransfers();
}

bool CloseClientHelper::isOwnSupportCase() const
{
  return mInquiry && mInquiry->isAssignedClient(mUser) && mInquiry->reasonOfCreationIsA_SupportCaseByClient();
}

bool CloseClientHelper::startedForRemoteHost() const
{
  return mInquiry && mInquiry->reasonOfCreation() == application::dm::SessionForRemoteHostAccess;
}

void CloseClientHelper::startClosing()
{
  if (!mInquiry) return;
  if (mInquiry->isWithActiveRemoteAccess() || mInquiry->lostAssignedSupporter()) {
    const bool transfers = hasActiveFileTransfers();
    const bool own = isOwnSupportCase();
    const bool remoteHost = startedForRemoteHost();
    (this->*cSessionLeaveQuestions[(transfers ? 4 : 0) + (own ? 2 : 0) + (remoteHost ? 1 : 0)])();
    return;
  }
  if (!mInquiry->isFinished() && mInquiry->isAssignedClient(mUser)) {
    createAndShowAskForInquiryCloseByClient();
    return;
  }
  destroyInquiry(mInquiry->identity());
  post2EventBus(application::AppEvent<application::CLOSE_VIEW_EVENT>::create());
}

void CloseClientHelper::onRequestBoxAccepted()
{
  if (!mInquiry) return;
  leaveInquiry(hx::NoError, mInquiry->identity());
  // An inquiry that never had a supporter would otherwise wait for one
  // after its client has gone.
  if (mInquiry->isNew())
    if (const SmartPtr<application::dm::Inquiry> inquiry = mInquiry->inquiry()) inquiry->close();
  post2EventBus(application::AppEvent<application::CLOSE_VIEW_EVENT>::create());
}

void CloseClientHelper::destroyInquiry(const application::dm::InquiryIdentity& inquiry)
{
  if (!objects() || !mInquiry) return;
  const SmartPtr<CloseClientHelper> self(this);
  const application::dm::CompanyAccountNameIdentity company = mInquiry->companyNameIdentity();
  const boost::function<void(hx::ErrorID)> leave =
      application::dm::onOwnThread<hx::ErrorID>(this, [self, inquiry](hx::ErrorID error) {
        self->leaveInquiry(error, inquiry);
      });
  objects()->findInquiriesFromCompanyAccountNameIdentity(
      company,
      application::dm::onOwnThread<const SmartPtr<application::dm::DomainObject>&>(
          this,
          [self, leave](const SmartPtr<application::dm::DomainObject>& found) {
            const SmartPtr<application::dm::Inquiries> list(
                dynamic_cast<application::dm::Inquiries*>(found.get()));
            if (list)
              self->finishInquiry(list);
            else
              leave(hx::sl_WrongType);
          }),
      DO_Binder::bindLogError(company, "User::findInquiriesFromCompanyAccountNameIdentity->finishInquiry", leave));
}

void CloseClientHelper::finishInquiry(const SmartPtr<application::dm::Inquiries>& inquiries)
{
  if (!mInquiry) return;
  if (inquiries) inquiries->closeInquiry(mInquiry->identity(), mUser);
  leaveInquiry(hx::NoError, mInquiry->identity());
}

void CloseClientHelper::leaveInquiry(hx::ErrorID, const application::dm::InquiryIdentity& inquiry)
{
  if (!mUser) return;
  mUser->leaveInquiry(inquiry, application::dm::User::Result(),
                      DO_Binder::bindLogError(mUser->userIdentity(), "User::leaveInquiry", DO_Binder::ErrorCallback()));
}

boost::function<void()> CloseClientHelper::acceptedCallback()
{
  const SmartPtr<CloseClientHelper> self(this);
  return application::dm::onOwnThread<>(this, [self] { self->onRequestBoxAccepted(); });
}

#define NRV_QUESTION(helperName, dialogName)                                       \
  void CloseClientHelper::helperName()                                             \
  {                                                                                \
    RequestSingleSessionClose::dialogName(mParent, acceptedCallback());            \
  }

NRV_QUESTION(createAndShowAskForSessionLeaveToSummary, createAndShowForSessionLeaveToSummary)
NRV_QUESTION(createAndShowAskForSessionLeaveToCloseModule, createAndShowForSessionLeaveToCloseModule)
NRV_QUESTION(createAndShowAskForSessionLeaveToSummary_wActiveFileTransfers,
             createAndShowForSessionLeaveToSummary_wActiveFileTransfers)
NRV_QUESTION(createAndShowAskForSessionLeaveToCloseModule_wActiveFileTransfers,
             createAndShowForSessionLeaveToCloseModule_wActiveFileTransfers)
NRV_QUESTION(createAndShowAskForSessionLeaveToSummayOfOwnSupportCase,
             createAndShowForSessionLeaveToSummaryOfSupportCase)
NRV_QUESTION(createAndShowAskForSessionLeaveToCloseModuleOfOwnSupportCase,
             createAndShowForSessionLeaveToCloseModuleOfSupportCase)
NRV_QUESTION(createAndShowAskForSessionLeaveToSummaryOfOwnSupportCase_wActiveFileTransfers,
             createAndShowForSessionLeaveToSummaryOfSupportCaseWActiveFileTransfers)
NRV_QUESTION(createAndShowAskForSessionLeaveToCloseModuleOfOwnSupportCase_wActiveFileTransfers,
             createAndShowForSessionLeaveToCloseModuleOfSupportCaseWActiveFileTransfers)
NRV_QUESTION(createAndShowAskForInquiryCloseByClient, createAndShowForCloseInquiryByClient)

#undef NRV_QUESTION
