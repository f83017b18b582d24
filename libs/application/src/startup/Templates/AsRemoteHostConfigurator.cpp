#include "startup/Templates/AsRemoteHostConfigurator.h"

#include "startup/StartupModel.h"
#include "startup/Templates/FailureHandler.h"
#include "startup/Templates/ResultHandler.h"

#include "CooperativeSleep.h"
#include "ProductEnums.h"
#include "TextEncoding.h"
#include "command_line/OptionQueries.h"
#include "domainmodel/DomainObjectCast.h"
#include "domainmodel/company/AssignedComputers.h"
#include "domainmodel/company/CompanyAccount.h"
#include "domainmodel/computer/Computer.h"
#include "domainmodel/computer/LocalComputer.h"
#include "domainmodel/factories/DM_Builder.h"
#include "domainmodel/impl/Configuration_w_Qt.h"
#include "domainmodel/online/DesiredConnection.h"
#include "domainmodel/product/ProductRole.h"
#include "log/FullLog.h"
#include "manager/DelayedStart.h"
#include "network/LoopbackService.h"
#include "network/NetworkConnectionService.h"
#include "process/ExecuteService.h"
#include "service/DO_Repository.h"
#include "service/LocalDO_Repository.h"
#include "service/ServiceRepository.h"
#include "startup/TiremEnums.h"
#include "time/Clock.h"
#include "UiTools/SessionIds.h"
#include "UiTools/WebAddresses.h"

namespace application::controller {
namespace {

using FoundObject = test::ResultHandler<SmartPtr<application::dm::DomainObject>, hx::ErrorID, hx::ErrorID, hx::ErrorID>;
using Success = test::ResultHandler<hx::ErrorID, hx::ErrorID, hx::ErrorID, hx::ErrorID>;

// Runs the main thread's events until `done` holds or `limitMs` has passed.
template <class Done>
bool waitFor(Done done, unsigned int limitMs)
{
  const std::uint64_t start = hx::time::time_ms();
  while (!done()) {
    if (hx::time::time_ms() - start >= limitMs) return false;
    performSleepEx(1);
  }
  return true;
}

// The outcome of one search, once one of the two collectors was called or
// the limit passed: the found object of class T, or the error (sl_TimeOut
// without any answer, sl_WrongType for an object of another class).
template <class T>
hx::ErrorID awaitFound(FoundObject& found, test::FailureHandler& failed, unsigned int limitMs, SmartPtr<T>* object)
{
  if (!waitFor([&] { return found.called() || failed.called(); }, limitMs)) return hx::sl_TimeOut;
  if (failed.called()) return failed.error() != hx::NoError ? failed.error() : hx::sl_GeneralException;
  *object = application::dm::checkedCast<T>(found.first());
  return *object ? hx::NoError : hx::sl_WrongType;
}

}  // namespace

AsRemoteHostConfigurator::AsRemoteHostConfigurator() = default;

AsRemoteHostConfigurator::~AsRemoteHostConfigurator() = default;

unsigned int AsRemoteHostConfigurator::implements()
{
  return norvale::AsRemoteHostConfigurator;
}

SmartPtr<IStartupTemplate> AsRemoteHostConfigurator::create()
{
  return SmartPtr<IStartupTemplate>(new AsRemoteHostConfigurator);
}

AsRemoteHostConfigurator::WaitLimits& AsRemoteHostConfigurator::waitLimits()
{
  static WaitLimits limits;
  return limits;
}

void AsRemoteHostConfigurator::onAppPreInit(hx::ErrorID result, SmartPtr<StartupModel> model, OnResult onResult)
{
  hx::DelayedStart(0);
  StartupTemplateBase::onAppPreInit(result, model, onResult);
}

void AsRemoteHostConfigurator::internAppPreInit(hx::ErrorID id, const OnResult& onResult)
{
  if (onResult) onResult(id);
}

hx::ErrorID AsRemoteHostConfigurator::createDomainModelForRH_Configuration()
{
  mBuilder = new application::dm::DM_Builder;
  const hx::ErrorID built = mBuilder->build(nullptr, norvale::UNDEFINED_PRIVILEGE_MODE);
  createAndConfigureRootObjectsForRH_Configuration();
  return built;
}

void AsRemoteHostConfigurator::onAppInit(hx::ErrorID, OnResult onResult)
{
  const hx::ErrorID built = createDomainModelForRH_Configuration();
  if (built != hx::NoError) {
    HX_LOG(hx::LogError) << "got an error (" << built << ") , leave application ... ";
    if (onResult) onResult(built);
    return;
  }
  hx::merge(&mResult, hx::NoError);
  if (onResult) onResult(mResult);
}

void AsRemoteHostConfigurator::createAndConfigureRootObjectsForRH_Configuration()
{
  application::service::DO_Repository* repository = getDO_Repository();
  if (!repository || !mModel) return;
  using namespace application::dm;
  const SmartPtr<ProductRole> role = repository->createLocalSingleton<ProductRole>(
      tirem::remoteHostSetup, norvale::STARTED_BY_USER_LEVELD_AS_NON_INTERACTIVE);
  repository->localRepo()->add(SmartPtr<DomainObject>(role.get()));
  const SmartPtr<Configuration_w_Qt> config = repository->createLocalSingleton<Configuration_w_Qt>(
      &mModel->commandLine(), UserStorage::create(STORAGE_IN_REGISTRY), GlobalStorage::create(STORAGE_IN_REGISTRY));
  repository->localRepo()->add(SmartPtr<DomainObject>(config.get()));
  if (config) config->setDesiredOnlineState(ONLINE);
  // Made on first request; with ONLINE wanted the wish starts connecting.
  repository->instance<DesiredConnection>();
  repository->instance<LocalComputer>();
}

void AsRemoteHostConfigurator::onAppRun(hx::ErrorID id, OnResult onResult)
{
  const SmartPtr<application::dm::Configuration> config = configuration();
  if (config) {
    config->selectWorkingServer(application::dm::Url_w_SSH_Auth(tools::getGatewayAdress(option(norvale::GATEWAY_SERVER))));
    if (hx::hasOption(commandLine(), norvale::cEnablePasswordForSettingsDialog))
      config->setEnablePasswordForSettingsDialog(true);
    else if (hx::hasOption(commandLine(), norvale::cDisablePasswordForSettingsDialog))
      config->setEnablePasswordForSettingsDialog(false);
    if (const std::string password = option(norvale::cSettingsDialogPassword); !password.empty())
      config->setSettingsAccessPassword(hx::AnsiToUtf8(password));
    if (const std::string account = option("preferedCompanyAccount"); !account.empty())
      config->setPreferedCompanyAccount(account);
    if (const std::string password = option(norvale::cAccessPassword); !password.empty())
      config->setComputerAccessPassword(hx::AnsiToUtf8(password));
    if (std::string company = option("registerAtCompanyAccount"); !company.empty()) {
      application::dm::CompanyAccountNameIdentity identity;
      hx::ErrorID result = hx::tirem_InvalidParameter;
      if (tools::extractRawCompanyID(&company)) {
        identity = application::dm::CompanyAccountNameIdentity(company);
        if (!identity.empty()) {
          result = addMyselfToRemoteHostListOfSupporter(identity);
          config->setPreferedCompanyAccount(company);
        }
      }
      dumpResultOfAddingComputer(result, identity);
    }
  }
  if (!option("removeRemoteProcDll").empty()) {
    if (::service::ServiceRepository* services = serviceRepository())
      if (const SmartPtr<::service::ExecuteService> execute = services->instance<::service::ExecuteService>())
        execute->disableExecutePossibilites();
  }
  hx::merge(&id, hx::hx_Quit);
  if (onResult) onResult(id);
}

hx::ErrorID AsRemoteHostConfigurator::addMyselfToRemoteHostListOfSupporter(
    const application::dm::CompanyAccountNameIdentity& identity)
{
  const hx::ErrorID online = awaitOnlineState(getDO_Repository(), serviceRepository(), waitLimits().online);
  if (online != hx::NoError) return online;
  return addMyselfToRemoteHostListOfSupporter(identity, getDO_Repository(), serviceRepository());
}

hx::ErrorID AsRemoteHostConfigurator::awaitOnlineState(application::service::DO_Repository* repository,
                                                      ::service::ServiceRepository* services, unsigned int limitMs)
{
  if (!repository) return hx::sl_GeneralException;
  const SmartPtr<::service::NetworkConnectionService> network =
      services ? services->instance<::service::NetworkConnectionService>()
               : SmartPtr<::service::NetworkConnectionService>();
  const auto lastError = [&network] { return network ? network->lastError() : hx::NoError; };
  const std::uint64_t start = hx::time::time_ms();
  while (!repository->isConnectedToServer()) {
    if (lastError() != hx::NoError) break;
    performSleepEx(1);
    if (limitMs != cNoLimit && hx::time::time_ms() - start >= limitMs) break;
  }
  if (repository->isConnectedToServer()) return hx::NoError;
  const hx::ErrorID error = lastError();
  return error != hx::NoError ? error : hx::sl_GeneralException;
}

hx::ErrorID AsRemoteHostConfigurator::addMyselfToRemoteHostListOfSupporter(
    const application::dm::CompanyAccountNameIdentity& identity, application::service::DO_Repository* repository,
    ::service::ServiceRepository* services)
{
  using namespace application::dm;
  if (!repository) return hx::sl_GeneralException;
  FoundObject found;
  test::FailureHandler failed;
  repository->findCompanyAccountFromCompanyAccountNameIdentity(identity, found.cb1(), failed.onError());
  SmartPtr<CompanyAccount> account;
  hx::ErrorID result = awaitFound(found, failed, waitLimits().search, &account);
  found.reset();
  failed.reset();
  SmartPtr<AssignedComputers> computers;
  if (result == hx::NoError) {
    repository->findAssignedComputersFromCompanyAccount(account, found.cb1(), failed.onError());
    result = awaitFound(found, failed, waitLimits().search, &computers);
  }
  if (result != hx::NoError) return result;
  const SmartPtr<LocalComputer> local = repository->instance<LocalComputer>();
  const auto record = [&local] { return local ? local->computer() : SmartPtr<Computer>(); };
  waitFor([&] { return bool(record()); }, waitLimits().computer);
  const SmartPtr<Computer> computer = record();
  if (!computer) return hx::hx_DoesNotExists;
  computers->addComputerIfNew(ComputerIdentity(computer->getIdentity()), account);
  awaitServerAddedRH(services);
  return hx::NoError;
}

void AsRemoteHostConfigurator::awaitServerAddedRH(::service::ServiceRepository* services)
{
  const SmartPtr<::service::LoopbackService> loopback =
      services ? services->instance<::service::LoopbackService>() : SmartPtr<::service::LoopbackService>();
  if (!loopback) return;
  Success echoed;
  test::FailureHandler failed;
  loopback->echo(echoed.cb0(), failed.onError());
  waitFor([&] { return echoed.called() || failed.called(); }, waitLimits().echo);
}

void AsRemoteHostConfigurator::dumpResultOfAddingComputer(hx::ErrorID result,
                                                         const application::dm::CompanyAccountNameIdentity& identity)
{
  if (result != hx::NoError) {
    HX_LOG(hx::LogProfile) << "failed to add this computer to the remote hosts of '" << static_cast<const std::string&>(identity)
                           << "' due to: " << result;
    return;
  }
  std::string computer;
  if (application::service::DO_Repository* repository = getDO_Repository())
    if (const SmartPtr<application::dm::LocalComputer> local = repository->instance<application::dm::LocalComputer>())
      if (const SmartPtr<application::dm::Computer> record = local->computer()) computer = record->getIdentity();
  HX_LOG(hx::LogProfile) << "added '" << computer << "' sucessfully to the remote hosts of '"
                         << static_cast<const std::string&>(identity) << "'";
}

void AsRemoteHostConfigurator::onAppExit(hx::ErrorID result, OnResult onResult)
{
  if (!mBuilder) {
    StartupTemplateBase::onAppExit(hx::NoError, onResult);
    return;
  }
  (void)result;
  mBuilder->demolish([this, onResult](hx::ErrorID demolished) { onReadyForContinueDeletion(demolished, onResult); });
}

void AsRemoteHostConfigurator::onReadyForContinueDeletion(hx::ErrorID result, const OnResult& onResult)
{
  delete mBuilder;
  mBuilder = nullptr;
  StartupTemplateBase::onAppExit(result, onResult);
}

hx::commandLineInterface& AsRemoteHostConfigurator::commandLine() const
{
  return mModel->commandLine();
}

SmartPtr<application::dm::Configuration> AsRemoteHostConfigurator::configuration() const
{
  application::service::DO_Repository* repository = getDO_Repository();
  return repository ? repository->instance<application::dm::Configuration>()
                    : SmartPtr<application::dm::Configuration>();
}

std::string AsRemoteHostConfigurator::option(const char* name) const
{
  return mModel ? hx::getFirstOptionString(commandLine(), name, "") : std::string();
}

application::service::DO_Repository* AsRemoteHostConfigurator::getDO_Repository() const
{
  return mBuilder ? mBuilder->mDO_Repository : nullptr;
}

::service::ServiceRepository* AsRemoteHostConfigurator::serviceRepository() const
{
  return mBuilder ? mBuilder->mServiceRepository : nullptr;
}

}  // namespace application::controller
