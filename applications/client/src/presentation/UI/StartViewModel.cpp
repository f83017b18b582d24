#include "presentation/UI/StartViewModel.h"

#pragma push_macro("emit")
#undef emit
#include "delegate/ReceiverWatch.h"
#include "domainmodel/ServerDO.h"
#include "domainmodel/company/CompanyAccount.h"
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/values/SessionIdDeEncoderPolicy.h"
#include "log/FullLog.h"
#include "rpc/RpcService.h"
#include "service/DO_Repository.h"
#include "service/ServiceRepository.h"
#pragma pop_macro("emit")

#include "UiTools/SessionIds.h"

#include <memory>

namespace {

// Complete on the server: alive there and connected to its entry.
constexpr std::uint32_t cInSync =
    application::dm::ServerDO::ALIVE_ON_SERVER | application::dm::ServerDO::CONNECTED_TO_SERVER;

}  // namespace

StartView::ViewModel::ViewModel(application::service::DO_Repository& repository) : mRepository(repository) {}

StartView::ViewModel::~ViewModel()
{
  disconnect_all();
  for (SmartPtr<application::dm::CompanyAccount>* held : {&mContactedCompany, &mRequestedCompany})
    if (*held) (*held)->changeSignal().disconnect(this);
  if (mInquiry) mInquiry->changeSignal().disconnect(this);
  mInquiry.reset();
  mContactedCompany.reset();
  mRequestedCompany.reset();
}

void StartView::ViewModel::notifyChange() { hx::delegate::Observable::notifyChange(); }

void StartView::ViewModel::setSessionName(const std::string& text)
{
  std::string normalised = text;
  tools::isSessionID(&normalised);
  // A typed number always counts, so that typing it again repeats the
  // look-ups; clearing counts only when something was there.
  const bool changed = !normalised.empty() || !mSessionName.name().empty();
  if (!changed) return;
  mSessionName = normalised.empty() ? application::dm::SessionNameIdentity()
                                    : application::dm::SessionNameIdentity(normalised);
  updateViewModel();
  notifyChange();
}

void StartView::ViewModel::setCompanyName(const std::string& text)
{
  std::string raw = text;
  const bool isCompanyId = tools::extractRawCompanyID(&raw);
  const application::dm::CompanyAccountNameIdentity name =
      isCompanyId ? application::dm::CompanyAccountNameIdentity(raw) : application::dm::CompanyAccountNameIdentity();
  if (!isCompanyId && mCompanyName.name().empty()) return;
  mCompanyName = name;
  updateViewModel();
  notifyChange();
}

template <class Name, class F>
auto StartView::ViewModel::whileCurrent(const Name* current, const Name& asked, F call)
{
  const auto watch = std::make_shared<hx::delegate::comfort::ReceiverWatch>(this, this);
  return [watch, current, asked, call](const auto&... args) {
    if (watch->isLive() && *current == asked) call(args...);
  };
}

void StartView::ViewModel::updateViewModel()
{
  setState(SESSION_ID_UNCHECKED);
  mContactedCompanyFailed = false;
  const application::dm::SessionNameIdentity session = mSessionName;
  const application::dm::CompanyAccountNameIdentity company = mCompanyName;
  mRepository.findInquiryBySessionNameIdentity(
      session,
      whileCurrent(&mSessionName, session, [this](const SmartPtr<application::dm::Inquiry>& i) { onInquiryFound(i); }),
      whileCurrent(&mSessionName, session, [this, session](hx::ErrorID e) { onInquiryNotFound(e, session); }));
  mRepository.findCompanyAccountOfInquiryOwnerBySessionNameIdentity(
      session,
      whileCurrent(&mSessionName, session,
                   [this](const SmartPtr<application::dm::CompanyAccount>& c) { onCompanyOfInquiryFound(c); }),
      whileCurrent(&mSessionName, session, [this](hx::ErrorID e) { onCompanyOfInquiryNotFound(e); }));
  mRepository.findCompanyAccountFromCompanyAccountNameIdentity(
      company,
      whileCurrent(&mCompanyName, company,
                   [this](const SmartPtr<application::dm::DomainObject>& found) {
                     onCompanyAccountFound(SmartPtr<application::dm::CompanyAccount>(
                         dynamic_cast<application::dm::CompanyAccount*>(found.get())));
                   }),
      whileCurrent(&mCompanyName, company, [this](hx::ErrorID e) { onCompanyAccountNotFound(e); }));
}

void StartView::ViewModel::setState(int state)
{
  if (sessionIdState == state) return;
  sessionIdState = state;
  notifyChange();
}

void StartView::ViewModel::onInquiryFound(const SmartPtr<application::dm::Inquiry>& inquiry)
{
  exchangeAndSubscribeDO(inquiry, &mInquiry, this, &ViewModel::notifyChange);
  setState(SESSION_ID_FOUND);
}

void StartView::ViewModel::onInquiryNotFound(hx::ErrorID error, const application::dm::SessionNameIdentity& name)
{
  clearAndUnsubscribeDO(&mInquiry, this, &ViewModel::notifyChange);
  const SmartPtr<::service::RpcService> rpc =
      mRepository.serviceRepo() ? mRepository.serviceRepo()->instance<::service::RpcService>()
                                : SmartPtr<::service::RpcService>();
  if (sessionIdHasValidFormat(name) && rpc && rpc->isConnected()) {
    HX_LOG(hx::LogError) << "Invalid SessionID, due to " << error;
    setState(SESSION_ID_INVALID);
  } else {
    setState(SESSION_ID_UNCHECKED);
  }
}

void StartView::ViewModel::onCompanyOfInquiryFound(const SmartPtr<application::dm::CompanyAccount>& company)
{
  mContactedCompanyFailed = false;
  exchangeAndSubscribeDO(company, &mContactedCompany, this, &ViewModel::notifyChange);
}

void StartView::ViewModel::onCompanyOfInquiryNotFound(hx::ErrorID)
{
  mContactedCompanyFailed = true;
  clearAndUnsubscribeDO(&mContactedCompany, this, &ViewModel::notifyChange);
}

void StartView::ViewModel::onCompanyAccountFound(const SmartPtr<application::dm::CompanyAccount>& company)
{
  exchangeAndSubscribeDO(company, &mRequestedCompany, this, &ViewModel::notifyChange);
}

void StartView::ViewModel::onCompanyAccountNotFound(hx::ErrorID)
{
  clearAndUnsubscribeDO(&mRequestedCompany, this, &ViewModel::notifyChange);
}

bool StartView::ViewModel::hasOpenInquiry() const
{
  return mInquiry && mInquiry->isOpen() && mInquiry->syncState() == cInSync;
}

bool StartView::ViewModel::sessionIdHasValidFormat(const application::dm::SessionNameIdentity& name)
{
  return application::dm::SessionIdDeEncoderPolicy::hasValidFormat(name.name());
}

SmartPtr<application::dm::SessionIdDeEncoderPolicy> StartView::ViewModel::sessionIdDeEncoderPolicy()
{
  return SmartPtr<application::dm::SessionIdDeEncoderPolicy>(new application::dm::SessionIdDeEncoderPolicy);
}
