#include "domainmodel/computer/impl/ResourceCallerCheck.h"

#include "domainmodel/Configuration.h"
#include "domainmodel/DistributedDO.h"
#include "domainmodel/computer/LocalComputer.h"
#include "domainmodel/inquiry/InquiryRdModelProjection.h"
#include "domainmodel/inquiry/LocalComputerInquiry.h"
#include "domainmodel/session/Session.h"
#include "domainmodel/user/Supporter.h"
#include "middleware/common/Addr.h"
#include "process/ExecuteService.h"
#include "service/DO_Repository.h"
#include "service/DistributedDO_Repository.h"
#include "service/ObserveForeign.h"
#include "service/ServiceRepository.h"

namespace application::dm {

namespace {

// The endpoint part of an address text ("E2/User~3" gives "E2").
std::string endpointOf(const std::string& address) { return ::service::middleware::Addr(address).endpoint(); }

// The home of a distributed object: a copy's stored endpoint, or this
// process for its own object.
std::string homeOf(const DistributedDO& object, const std::string& ownHome)
{
  return object.isForeign() ? object.objAddr().endpoint() : ownHome;
}

}  // namespace

bool ResourceCallerCheck::entitled(const std::string& caller) const
{
  if (caller.empty()) return false;
  const std::string ownHome = mResource.localCaller();
  if (caller == ownHome) return true;
  return isSessionActor(caller, ownHome) || isCompanySupporter(caller);
}

bool ResourceCallerCheck::isSessionActor(const std::string& caller, const std::string& ownHome) const
{
  service::DO_Repository* facade = mResource.repository();
  if (!facade) return false;
  const SmartPtr<LocalComputer> computer = facade->findLocal<LocalComputer>();
  const SmartPtr<LocalComputerInquiry> membership =
      computer ? computer->localComputerInquiry() : SmartPtr<LocalComputerInquiry>();
  const SmartPtr<InquiryRdModelProjection> inquiry =
      membership ? membership->currentInquiry() : SmartPtr<InquiryRdModelProjection>();
  const SmartPtr<Session> session = inquiry ? inquiry->assignedSession() : SmartPtr<Session>();
  if (!session || !session->isOpen()) return false;
  // Consent was given before anybody presents: only a session that shows a
  // user of this process lets its owner and controller act here.
  if (endpointOf(session->currentPresentingParticipantIdentity()) != ownHome) return false;
  if (caller == homeOf(*session, ownHome)) return true;
  const std::string controller = session->currentControlingParticipantIdentity();
  return !controller.empty() && caller == endpointOf(controller);
}

bool ResourceCallerCheck::isCompanySupporter(const std::string& caller) const
{
  ::service::ServiceRepository* services = mResource.serviceRepository();
  service::DO_Repository* facade = mResource.repository();
  if (!services || !facade || !facade->distributedDO_Repo()) return false;
  const SmartPtr<::service::ExecuteService> execute = services->instance<::service::ExecuteService>();
  if (!execute || !execute->actOnBehalfOfRemoteHost()) return false;
  const SmartPtr<Configuration> config = facade->instance<Configuration>();
  if (!config || !config->getAllowRemoteAccess()) return false;
  const std::string company = config->getPreferedCompanyAccount();
  if (company.empty()) return false;
  // The supporter copies this process follows; a copy in sync has a live
  // home, so the supporter is logged in there.
  for (const auto& entry : facade->distributedDO_Repo()->foreignObjects().byKey()) {
    if (!entry.second) continue;
    const SmartPtr<DistributedDO_Base>& object = entry.second->object();
    if (!object || !inSync(object) || object->objAddr().endpoint() != caller) continue;
    const auto* supporter = dynamic_cast<const Supporter*>(object.get());
    if (supporter && supporter->companyAccountIdentity().name() == company) return true;
  }
  return false;
}

}  // namespace application::dm
