#include "domainmodel/inquiry/KeepNotConfirmedInquiryAbstracts.h"

#include "delegate/ABind.h"
#include "delegate/Signal.h"
#include "delegate/bind_w_args.h"
#include "domainmodel/Configuration.h"
#include "domainmodel/inquiry/InquiryAbstractValue.h"
#include "domainmodel/product/ProductRole.h"
#include "log/FullLog.h"
#include "process/Autostart.h"
#include "service/DO_Repository.h"
#include "threading/Post.h"
#include "threading/ThreadInfo.h"

namespace application::dm {

KeepNotConfirmedInquiryAbstracts::KeepNotConfirmedInquiryAbstracts()
    : mOwnerThread(hx::threading::currentThreadInfo())
{
}

KeepNotConfirmedInquiryAbstracts::~KeepNotConfirmedInquiryAbstracts() { disconnect_all(); }

void KeepNotConfirmedInquiryAbstracts::onCreationDone()
{
  DomainObjectTraits<LocalObject>::onCreationDone();
  using Signal = hx::delegate::signal<void()>;
  const boost::function<void()> check =
      hx::delegate::ABind0<Signal>(hx::delegate::bind(this, &KeepNotConfirmedInquiryAbstracts::onStartCheck));
  hx::threading::post2thread(mOwnerThread,
                             SmartPtr<hx::delegate::Foo_w_ArgsBase>(hx::delegate::bind_w_args(check)));
}

void KeepNotConfirmedInquiryAbstracts::onShutdownBegin()
{
  disconnect_all();
  DomainObjectTraits<LocalObject>::onShutdownBegin();
}

SmartPtr<Configuration> KeepNotConfirmedInquiryAbstracts::configuration() const
{
  return repository() != nullptr ? repository()->findLocal<Configuration>() : SmartPtr<Configuration>();
}

UUID KeepNotConfirmedInquiryAbstracts::add(const SmartPtr<InquiryAbstractValue>& summary)
{
  const SmartPtr<Configuration> config = configuration();
  if (!summary || !config) return UUID(std::string());
  const UUID id = config->saveInquiryAbstract(summary);
  verifyAutostartConfiguration();
  notifyChange();
  return id;
}

SmartPtr<InquiryAbstractValue> KeepNotConfirmedInquiryAbstracts::find(const UUID& id) const
{
  const SmartPtr<Configuration> config = configuration();
  return config ? config->loadInquiryAbstract(id) : SmartPtr<InquiryAbstractValue>();
}

std::deque<UUID> KeepNotConfirmedInquiryAbstracts::abtracts() const
{
  const SmartPtr<Configuration> config = configuration();
  return config ? config->inquiryAbstracts() : std::deque<UUID>();
}

bool KeepNotConfirmedInquiryAbstracts::hasAbtracts() const { return !abtracts().empty(); }

void KeepNotConfirmedInquiryAbstracts::confirmAbstract(const UUID& id)
{
  if (const SmartPtr<Configuration> config = configuration()) config->removeInquiryAbstract(id);
  verifyAutostartConfiguration();
  notifyChange();
}

void KeepNotConfirmedInquiryAbstracts::onConfirmAbstract(const UUID& id) { confirmAbstract(id); }

boost::function<void()> KeepNotConfirmedInquiryAbstracts::confirmAbstractEvent(const UUID& id)
{
  using Signal = hx::delegate::signal<void(const UUID&)>;
  return hx::delegate::ABind1<Signal, UUID>(
      hx::delegate::bind(this, &KeepNotConfirmedInquiryAbstracts::onConfirmAbstract, mOwnerThread), id);
}

bool KeepNotConfirmedInquiryAbstracts::abstractShouldBeShown(const SmartPtr<InquiryAbstractValue>& summary)
{
  if (!summary) return false;
  return !(summary->reasonOfCreation == SessionForRemoteHostAccess && summary->chatRecord.empty());
}

void KeepNotConfirmedInquiryAbstracts::verifyAutostartConfiguration()
{
  if (!hasAbtracts()) {
    ::service::Autostart::disableOnce();
    return;
  }
  const SmartPtr<Configuration> config = configuration();
  ::service::ServiceRepository* services = serviceRepository();
  if (!config || services == nullptr) return;
  const SmartPtr<ProductRole> product = repository()->findLocal<ProductRole>();
  const tirem::COMPONENT_ROLE role = product ? product->role() : tirem::roleUndefined;
  ::service::Autostart::enableOnce(*services, role, config->getGlobalUpdateAddress().toString());
}

void KeepNotConfirmedInquiryAbstracts::onStartCheck()
{
  if (!isLive()) return;
  if (const SmartPtr<Configuration> config = configuration()) {
    for (const UUID& id : config->inquiryAbstracts()) {
      if (config->loadInquiryAbstract(id)) continue;
      // The UUID only: the text may hold whatever another process wrote.
      HX_LOG(hx::LogError) << "removing the unreadable support-case summary " << static_cast<const std::string&>(id);
      config->removeInquiryAbstract(id);
    }
  }
  verifyAutostartConfiguration();
}

}  // namespace application::dm
