#include "domainmodel/factories/DM_Builder.h"

#include "delegate/bind_w_args.h"
#include "domainmodel/authentication/AuthenticationImpl.h"
#include "domainmodel/company/AssignedComputers.h"
#include "domainmodel/company/CompanyAccount.h"
#include "domainmodel/company/CompanyAccountName.h"
#include "domainmodel/company/CompanyAccountSettings.h"
#include "domainmodel/computer/Computer.h"
#include "domainmodel/computer/InstallRemoteHostService.h"
#include "domainmodel/computer/LocalWindowsSessionResource.h"
#include "domainmodel/computer/PeriodicUpdater.h"
#include "domainmodel/computer/PeriodicUpdaterForRemoteHost.h"
#include "domainmodel/computer/Ps.h"
#include "domainmodel/computer/SwitchProductGeneration.h"
#include "domainmodel/computer/impl/ComputerIODevicesImpl.h"
#include "domainmodel/computer/impl/ComputerResources.h"
#include "domainmodel/computer/impl/LocalComputerImpl.h"
#include "domainmodel/computer/impl/ObserveUsersSFTP_AsLongAsInSession.h"
#include "domainmodel/computer/impl/RemoteAccessToShowingUser.h"
#include "domainmodel/computer/impl/SupporterResources.h"
#include "domainmodel/computer/impl/WindowsSessionResourceImpl.h"
#include "domainmodel/impl/Configuration_w_Qt.h"
#include "domainmodel/inquiry/CreateAndAddInquiryBySupporterService.h"
#include "domainmodel/inquiry/InquiriesAndArchiveUpdaterService.h"
#include "domainmodel/inquiry/InquiriesArchive.h"
#include "domainmodel/inquiry/InquiriesDearchiveService.h"
#include "domainmodel/inquiry/InquiriesImpl.h"
#include "domainmodel/inquiry/InquiriesRdModelProjection.h"
#include "domainmodel/inquiry/InquiriesRefreshService.h"
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/inquiry/InquiryDescription.h"
#include "domainmodel/inquiry/InquiryRdModelProjectionActive.h"
#include "domainmodel/inquiry/InquiryRdModelProjectionArchive.h"
#include "domainmodel/inquiry/KeepNotConfirmedInquiryAbstracts.h"
#include "domainmodel/inquiry/LocalComputerInquiryImpl.h"
#include "domainmodel/log/ChatToFileService.h"
#include "domainmodel/log/LogEventService.h"
#include "domainmodel/log/LogEventToChatService.h"
#include "domainmodel/log/RecorderEntity.h"
#include "domainmodel/online/impl/DesiredConnectionImpl.h"
#include "domainmodel/product/ProductRole.h"
#include "domainmodel/product/ProductVersion.h"
#include "domainmodel/session/AccessControlService.h"
#include "domainmodel/session/ChatImpl.h"
#include "domainmodel/session/ChatRecordOnServer.h"
#include "domainmodel/session/CurrentPosting.h"
#include "domainmodel/session/SessionImpl.h"
#include "domainmodel/session/SessionName.h"
#include "domainmodel/session/TaskList.h"
#include "domainmodel/session/Taxameter.h"
#include "domainmodel/user/ConsoleUser.h"
#include "domainmodel/user/LoggedOnUser.h"
#include "domainmodel/user/Supporter.h"
#include "ftp/SFTP_ClientServiceImpl.h"
#include "ftp/SFTP_ServerServiceImpl.h"
#include "middleware/common/ConnectionOverSocks5Factory.h"
#include "middleware/common/RpcEndpointOverTransportLayer.h"
#include "middleware/ipc/IPC_ClientService.h"
#include "middleware/ipc/IPC_ServerService.h"
#include "network/AuthService.h"
#include "network/KeepAliveService.h"
#include "network/KeyValueService.h"
#include "network/LegacyService.h"
#include "network/LoopbackService.h"
#include "network/NetworkConnectionService_w_ServerHandshake.h"
#include "network/PortRedirectionServiceImpl.h"
#include "network/SystemInfoClientService.h"
#include "network/SystemInfoServerService.h"
#include "network/WebAccessService.h"
#include "os_abstraction/OS_AbstractionServiceImpl.h"
#include "process/ExecuteServiceImpl.h"
#include "process/SecurityService.h"
#include "remoteAccess/RemoteAccessClientService.h"
#include "remoteAccess/rdp/RdpClientServiceImpl.h"
#include "remoteAccess/urp/UrpClientServiceImpl.h"
#include "remoteAccess/vnc/VncClientServiceImpl.h"
#include "remoteAccess/vnc/unix/VncServerServiceImpl.h"
#include "remote_process/PsClientService.h"
#include "remote_process/PsServerService.h"
#include "rpc/RpcServiceImpl.h"
#include "s3/S3Service.h"
#include "service/DO_Repository.h"
#include "service/DomainObjectCreator.h"
#include "service/ServiceRepository.h"
#include "service/private/PeriodicUpdaterFactoryImpl.h"
#include "threading/Post.h"
#include "transport/Url.h"
#include "update/ExternalToolDeploy.h"
#include "update/UpdateServiceImpl.h"

#include <boost/scoped_ptr.hpp>

namespace application::dm {

namespace {

using ::service::ServiceRepository;
using RpcEndpoint = ::service::middleware::RpcEndpoint;
using Creator = application::service::DomainObjectCreator;

// The JSON-RPC port of the server, behind the SOCKS5 port of the server
// connection.
constexpr const char* cServerRpcAddress = "127.0.0.1:8123";

// One service row: the interface name callers ask for and how it is
// registered. The privilege reaches the rows whose set-up stores it.
struct ServiceRow {
  const char* name;
  void (*add)(ServiceRepository& registry, norvale::PrivilegeOfProcess privilege);
};

template <class T>
void plain(ServiceRepository& registry, norvale::PrivilegeOfProcess)
{
  registry.registerType<T>();
}

// The set-up stores the privilege given to build, not any later state.
template <class T>
void withPrivilege(ServiceRepository& registry, norvale::PrivilegeOfProcess privilege)
{
  registry.registerType<T>([privilege](::service::Service* made) { T::configure(made, privilege); });
}

template <class T>
constexpr ServiceRow row(void (*add)(ServiceRepository&, norvale::PrivilegeOfProcess) = &plain<T>)
{
  return {T::cServiceName, add};
}

// Every process registers these, in this order.
const ServiceRow cServiceRows[] = {
    row<::service::KeyValueService>(),
    row<::service::NetworkConnectionService_w_ServerHandshake>(),
    row<::service::PortRedirectionServiceImpl>(),
    row<::service::UrpClientServiceImpl>(),
    row<::service::VncClientServiceImpl>(),
    row<::service::RdpClientServiceImpl>(),
    row<::service::RemoteAccessClientService>(),
    row<::service::AuthService>(),
    row<::service::S3Service>(),
    row<::service::PsClientService>(),
    row<::service::PsServerService>(),
    row<::service::SFTP_ServerServiceImpl>(),
    row<::service::SFTP_ClientServiceImpl>(),
    row<::service::OS_AbstractionServiceImpl>(&withPrivilege<::service::OS_AbstractionServiceImpl>),
    row<::service::ExecuteServiceImpl>(&withPrivilege<::service::ExecuteServiceImpl>),
    row<::service::SystemInfoServerServiceImpl>(),
    row<::service::SystemInfoClientServiceImpl>(),
    row<::service::LoopbackService>(),
    row<::service::KeepAliveService>(),
    row<::service::UpdateServiceImpl>(),
    row<::service::LegacyService>(),
    row<::service::SecurityService>(),
    row<::service::IPC_ClientService>(),
    row<::service::IPC_ServerService>(),
    row<::service::WebAccessService>(),
    row<::service::ExternalToolDeploy>(),
    row<::service::VncServerServiceImpl>(),
};

// "RpcService" is registered when an endpoint is given or the process is
// not the service itself.
bool registersRpc(const RpcEndpoint* endpoint, norvale::PrivilegeOfProcess privilege)
{
  return endpoint || privilege != norvale::STARTED_AS_SERVICE;
}

// The inner repository a domain-object row goes to.
enum class Kind { Local, Distributed, Server };

struct TypeRow {
  Kind kind;
  void (*add)(Creator& creator);
};

template <class T>
void addType(Creator& creator)
{
  creator.registerType<T>();
}

template <class T>
constexpr TypeRow local()
{
  return {Kind::Local, &addType<T>};
}
template <class T>
constexpr TypeRow distributed()
{
  return {Kind::Distributed, &addType<T>};
}
template <class T>
constexpr TypeRow server()
{
  return {Kind::Server, &addType<T>};
}

// In registration order.
const TypeRow cTypeRows[] = {
    local<AuthenticationImpl>(),
    local<DesiredConnectionImpl>(),
    distributed<SessionImpl>(),
    server<SessionName>(),
    distributed<LoggedOnUser>(),
    distributed<ConsoleUser>(),
    distributed<Supporter>(),
    distributed<WindowsSessionResourceImpl>(),
    local<RemoteAccessToShowingUser>(),
    local<ComputerResources>(),
    local<SupporterResources>(),
    server<Computer>(),
    local<LocalComputerImpl>(),
    local<PeriodicUpdaterForRemoteHost>(),
    local<Configuration_w_Qt>(),
    distributed<Taxameter>(),
    local<ComputerIODevicesImpl>(),
    local<ObserveUsersSFTP_AsLongAsInSession>(),
    local<LocalWindowsSessionResource>(),
    local<ChatImpl>(),
    // Enters the list under "Inquiries" and "ComputerInquiries": both names
    // make the one list class, which a computer's list is stored as.
    {Kind::Server, &InquiriesImpl::registerTypes},
    server<ChatRecordOnServer>(),
    server<CurrentPosting>(),
    server<AssignedComputers>(),
    server<CompanyAccount>(),
    server<CompanyAccountName>(),
    local<LogEventService>(),
    local<ChatToFileService>(),
    local<ProductRole>(),
    local<ProductVersion>(),
    local<PeriodicUpdater>(),
    local<SwitchProductGeneration>(),
    local<LogEventToChatService>(),
    local<InstallRemoteHostService>(),
    local<RecorderEntity>(),
    local<AccessControlService>(),
    local<Ps>(),
    local<InquiriesRdModelProjection>(),
    local<InquiryRdModelProjectionActive>(),
    local<InquiryRdModelProjectionArchive>(),
    server<Inquiry>(),
    local<KeepNotConfirmedInquiryAbstracts>(),
    local<CreateAndAddInquiryBySupporterService>(),
    server<InquiryDescription>(),
    server<InquiriesArchive>(),
    local<InquiriesAndArchiveUpdaterService>(),
    local<InquiriesRefreshService>(),
    local<InquiriesDearchiveService>(),
    local<TaskList>(),
    local<LocalComputerInquiryImpl>(),
    server<CompanyAccountSettings>(),
};

}  // namespace

void createEndpointAndConfigureRpcService(::service::Service* service, ::service::ServiceRepository* registry,
                                          unsigned int timeOutMs)
{
  const sl::Url server(cServerRpcAddress);
  boost::scoped_ptr<::service::middleware::JSON_ChannelFactory> factory(
      new ::service::middleware::ConnectionOverSocks5Factory(
          server, registry->instance<::service::NetworkConnectionService>()));
  const SmartPtr<RpcEndpoint> endpoint(new ::service::middleware::RpcEndpointOverTransportLayer(
      registry->instance<::service::NetworkConnectionService>(), factory, DM_Builder::cRpcTimeOutMs));
  ::service::RpcServiceImpl::configure(service, endpoint, timeOutMs);
}

DM_Builder::DM_Builder() = default;

DM_Builder::~DM_Builder()
{
  disconnect_all();
}

hx::ErrorID DM_Builder::build(::service::middleware::RpcEndpoint* endpoint, norvale::PrivilegeOfProcess privilege)
{
  setUpRepositories(endpoint, privilege);
  return hx::NoError;
}

void DM_Builder::setUpRepositories(::service::middleware::RpcEndpoint* endpoint,
                                   norvale::PrivilegeOfProcess privilege)
{
  mServiceRepository = new ::service::ServiceRepository();
  addDefaultDM_Objects(mServiceRepository, endpoint, privilege);
  // The connected facade makes its periodic-updater factory through the
  // installed maker; without it the program would have none.
  application::service::PeriodicUpdaterFactoryImpl::installMaker();
  mDO_Repository = privilege == norvale::STARTED_AS_SERVICE
                       ? application::service::DO_Repository::createIsolated_Repository(mServiceRepository)
                       : application::service::DO_Repository::createConnected_Repository(mServiceRepository);
  addDefaultDM_Objects(mDO_Repository);
}

void DM_Builder::addDefaultDM_Objects(::service::ServiceRepository* registry,
                                      ::service::middleware::RpcEndpoint* endpoint,
                                      norvale::PrivilegeOfProcess privilege)
{
  for (const ServiceRow& service : cServiceRows) service.add(*registry, privilege);
  if (!registersRpc(endpoint, privilege)) return;
  if (endpoint) {
    // Referenced now, not at the first request: a maker that lets its
    // endpoint go before anybody asked for "RpcService" must not leave the
    // set-up with a freed one.
    const SmartPtr<RpcEndpoint> given(endpoint);
    registry->registerType<::service::RpcServiceImpl>([given](::service::Service* made) {
      ::service::RpcServiceImpl::configure(made, given, cRpcTimeOutMs);
    });
  } else {
    registry->registerType<::service::RpcServiceImpl>([registry](::service::Service* made) {
      createEndpointAndConfigureRpcService(made, registry, cRpcTimeOutMs);
    });
  }
}

void DM_Builder::addDefaultDM_Objects(application::service::DO_Repository* facade)
{
  for (const TypeRow& type : cTypeRows) {
    switch (type.kind) {
      case Kind::Local:
        type.add(facade->localRepo()->creator());
        break;
      case Kind::Distributed:
        if (facade->distributedDO_Repo()) type.add(facade->distributedDO_Repo()->creator());
        break;
      case Kind::Server:
        if (facade->serverDO_Repo()) type.add(facade->serverDO_Repo()->creator());
        break;
    }
  }
}

std::vector<std::string> DM_Builder::serviceNames(const ::service::middleware::RpcEndpoint* endpoint,
                                                  norvale::PrivilegeOfProcess privilege)
{
  std::vector<std::string> names;
  for (const ServiceRow& service : cServiceRows) names.emplace_back(service.name);
  if (registersRpc(endpoint, privilege)) names.emplace_back(::service::RpcService::cServiceName);
  return names;
}

void DM_Builder::tearDownRepositories()
{
  delete mDO_Repository;
  mDO_Repository = nullptr;
  delete mServiceRepository;
  mServiceRepository = nullptr;
}

void DM_Builder::demolish(const Done& done)
{
  tearDownRepositories();
  if (!done) return;
  hx::threading::post2thread(getThreadInfo(), SmartPtr<hx::delegate::Foo_w_ArgsBase>(hx::delegate::bind_w_args(
                                                  boost::function<void()>([done] { done(hx::NoError); }))));
}

}  // namespace application::dm
