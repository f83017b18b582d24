// The model builder on the test's own main-thread queue: the service names
// it registers and the class behind each, the set-ups that carry the
// privilege and the endpoint, the two set-ups of the facade with the
// domain-object types in the repository of their kind, and the order and
// report of its demolition.
#include "domainmodel/factories/DM_Builder.h"
#include "domainmodel/computer/impl/ObserveUsersSFTP_AsLongAsInSession.h"
#include "domainmodel/computer/impl/RemoteAccessToShowingUser.h"

#include "domainmodel/impl/Configuration_w_Qt.h"
#include "domainmodel/log/LogEventService.h"
#include "ftp/SFTP_ClientServiceImpl.h"
#include "ftp/SFTP_ServerServiceImpl.h"
#include "middleware/common/RpcEndpoint.h"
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
#include "service/ServiceRepository.h"
#include "service/private/PeriodicUpdaterFactoryImpl.h"
#include "support/FakeNetwork.h"
#include "support/MainThreadQueue.h"
#include "support/TestObjects.h"
#include "update/ExternalToolDeploy.h"
#include "update/UpdateServiceImpl.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using application::dm::DM_Builder;
using application::service::DO_Repository;
using application::testing::MainThreadQueue;
namespace dm = application::dm;
namespace svc = ::service;

// The service rows of this build, in registration order, each with a test
// of the class its creator makes.
struct ServiceRow {
  const char* name;
  std::function<bool(svc::Service*)> isOfItsClass;
};

template <class T>
std::function<bool(svc::Service*)> of()
{
  return [](svc::Service* made) { return dynamic_cast<T*>(made) != nullptr; };
}

const std::vector<ServiceRow>& serviceRows()
{
  static const std::vector<ServiceRow> rows = {
      {"KeyValueService", of<svc::KeyValueService>()},
      {"NetworkConnectionService", of<svc::NetworkConnectionService_w_ServerHandshake>()},
      {"PortRedirectionService", of<svc::PortRedirectionServiceImpl>()},
      {"UrpClientService", of<svc::UrpClientServiceImpl>()},
      {"VncClientService", of<svc::VncClientServiceImpl>()},
      {"RdpClientService", of<svc::RdpClientServiceImpl>()},
      {"RemoteAccessClientService", of<svc::RemoteAccessClientService>()},
      {"AuthService", of<svc::AuthService>()},
      {"S3Service", of<svc::S3Service>()},
      {"PsClientService", of<svc::PsClientService>()},
      {"PsServerService", of<svc::PsServerService>()},
      {"SFTP_ServerService", of<svc::SFTP_ServerServiceImpl>()},
      {"SFTP_ClientService", of<svc::SFTP_ClientServiceImpl>()},
      {"OS_AbstractionService", of<svc::OS_AbstractionServiceImpl>()},
      {"ExecuteService", of<svc::ExecuteServiceImpl>()},
      {"SystemInfoServerService", of<svc::SystemInfoServerServiceImpl>()},
      {"SystemInfoClientService", of<svc::SystemInfoClientServiceImpl>()},
      {"LoopbackService", of<svc::LoopbackService>()},
      {"KeepAliveService", of<svc::KeepAliveService>()},
      {"UpdateService", of<svc::UpdateServiceImpl>()},
      {"LegacyService", of<svc::LegacyService>()},
      {"SecurityService", of<svc::SecurityService>()},
      {"IPC_ClientService", of<svc::IPC_ClientService>()},
      {"IPC_ServerService", of<svc::IPC_ServerService>()},
      {"WebAccessService", of<svc::WebAccessService>()},
      {"ExternalToolDeploy", of<svc::ExternalToolDeploy>()},
      {"VncServerService", of<svc::VncServerServiceImpl>()},
      {"RpcService", of<svc::RpcServiceImpl>()},
  };
  return rows;
}

std::vector<std::string> namesOf(const std::vector<ServiceRow>& rows, bool withRpc)
{
  std::vector<std::string> names;
  for (const ServiceRow& row : rows)
    if (withRpc || std::string(row.name) != "RpcService") names.emplace_back(row.name);
  return names;
}

// The domain-object types of this build by the repository they belong to.
const std::set<std::string> cLocalTypes = {
    "Authentication",
    "DesiredConnection",
    "RemoteAccess",
    "ComputerResources",
    "SupporterResources",
    "LocalComputer",
    "PeriodicUpdaterForRemoteHost",
    "Configuration",
    "ComputerIODevices",
    "ObserveUsersSFTP_AsLongAsInSession",
    "LocalWindowsSessionResource",
    "Chat",
    "LogEventService",
    "ChatToFileService",
    "ProductRole",
    "ProductVersion",
    "PeriodicUpdater",
    "SwitchProductGeneration",
    "LogEventToChatService",
    "InstallRemoteHostService",
    "RecorderEntity",
    "AccessControlService",
    "Ps",
    "InquiriesRdModelProjection",
    "InquiryRdModelProjectionActive",
    "InquiryRdModelProjectionArchive",
    "KeepNotConfirmedInquiryAbstracts",
    "CreateAndAddInquiryBySupporterService",
    "InquiriesAndArchiveUpdaterService",
    "InquiriesRefreshService",
    "InquiriesDearchiveService",
    "TaskList",
    "LocalComputerInquiry",
};
const std::set<std::string> cDistributedTypes = {"Session",  "LoggedOnUser",           "ConsoleUser",
                                                 "Supporter", "WindowsSessionResource", "Taxameter"};
const std::set<std::string> cServerTypes = {
    "SessionName",   "Computer",       "Inquiries", "ChatRecordOnServer", "CurrentPosting",
    "AssignedComputers", "CompanyAccount", "CompanyAccountName", "Inquiry", "InquiryDescription",
    "InquiriesArchive",  "ComputerInquiries", "CompanyAccountSettings"};

std::set<std::string> typesOf(application::service::DomainObjectCreator& creator)
{
  const std::vector<std::string> names = creator.typeNames();
  return {names.begin(), names.end()};
}

// Every registered class: the object names its creator's type and version,
// names its own type, and is of a kind its repository holds.
// A computer's list of inquiries is the one list class, stored and named
// as "Inquiries" whichever of its two names made it.
void expectBuiltInvariant(application::service::DomainObjectCreator& creator, const std::set<int>& kinds)
{
  for (const std::string& type : creator.typeNames()) {
    const SmartPtr<dm::DomainObject> made = creator.create(type);
    ASSERT_TRUE(made) << type;
    EXPECT_EQ(made->getType(), type == "ComputerInquiries" ? "Inquiries" : type);
    EXPECT_EQ(made->getVersion(), creator.versionOf(type)) << type;
    EXPECT_NE(made->getType(), "DomainObjectTraits");
    EXPECT_EQ(kinds.count(made->getBehaviour()), 1u) << type << " is of kind " << made->getBehaviour();
  }
}

// An endpoint that records what the RPC service does with it, into a
// record that outlives it.
struct EndpointRecord {
  std::vector<unsigned int> timeOuts;
  int creations = 0;
};

class RecordingEndpoint : public svc::middleware::RpcEndpoint {
public:
  explicit RecordingEndpoint(EndpointRecord& record, const std::string& home = std::string())
    : mRecord(record), mHome(home)
  {
  }
  void rpc(const svc::middleware::Addr&, const std::string&, const ResultCallback&, const ErrorCallback&) override {}
  void res(const svc::middleware::Addr&, const std::string&, const ResultCallback&, const ErrorCallback&) override {}
  hx::delegate::signal<void()>& sessionChangeEvent() override { return mChanged; }
  bool isConnecting() const override { return false; }
  bool isConnected() const override { return false; }
  const std::string& home() const override { return mHome; }
  void home(const std::string& name) override { mHome = name; }
  unsigned int sentMsgs() const override { return 0; }
  unsigned int recMsgs() const override { return 0; }
  hx::ErrorID lastError() const override { return hx::NoError; }
  void setTimeOutMs(unsigned int ms) override { mRecord.timeOuts.push_back(ms); }

private:
  EndpointRecord& mRecord;
  std::string mHome;
  hx::delegate::signal<void()> mChanged;
};

// What the demolition did, in order.
std::vector<std::string>& demolition()
{
  static std::vector<std::string> events;
  return events;
}

template <const char* Name>
class ProbeService : public svc::Service {
public:
  static constexpr const char* cServiceName = Name;
  void onShutdownBegin() override
  {
    demolition().push_back(std::string("service ") + Name);
    svc::Service::onShutdownBegin();
  }
};
constexpr char kFirstProbe[] = "AProbe";
constexpr char kLastProbe[] = "ZProbe";

class ProbeObject : public dm::DomainObjectTraits<dm::LocalObject> {
public:
  static constexpr const char* cTypeName = "ProbeObject";
  static constexpr const char* cVersion = "1.0";
  std::string getType() const override { return cTypeName; }
  std::string getVersion() const override { return cVersion; }
  void onShutdownBegin() override
  {
    demolition().push_back("object");
    dm::DomainObjectTraits<dm::LocalObject>::onShutdownBegin();
  }
};

class DM_BuilderTest : public testing::Test {
protected:
  void TearDown() override
  {
    if (builder) builder->tearDownRepositories();
    builder.reset();
    main.drain();
    demolition().clear();
  }
  svc::ServiceRepository& registry() { return *builder->mServiceRepository; }
  DO_Repository& facade() { return *builder->mDO_Repository; }
  void build(norvale::PrivilegeOfProcess privilege, svc::middleware::RpcEndpoint* endpoint = nullptr)
  {
    builder = std::make_unique<DM_Builder>();
    ASSERT_EQ(builder->build(endpoint, privilege), hx::NoError);
    ASSERT_TRUE(builder->mServiceRepository);
    ASSERT_TRUE(builder->mDO_Repository);
  }

  MainThreadQueue main;
  std::unique_ptr<DM_Builder> builder;
};

TEST_F(DM_BuilderTest, TheServiceNamesInTheirOrderWithRpcUnlessStartedAsTheServiceWithoutEndpoint)
{
  EndpointRecord record;
  const SmartPtr<RecordingEndpoint> endpoint(new RecordingEndpoint(record));
  EXPECT_EQ(DM_Builder::serviceNames(nullptr, norvale::STARTED_AS_SERVICE), namesOf(serviceRows(), false));
  EXPECT_EQ(DM_Builder::serviceNames(endpoint.get(), norvale::STARTED_AS_SERVICE), namesOf(serviceRows(), true));
  for (int privilege = norvale::SHUTDOWN_ALL_INSTANCES; privilege <= norvale::UNDEFINED_PRIVILEGE_MODE; ++privilege)
    EXPECT_EQ(DM_Builder::serviceNames(nullptr, static_cast<norvale::PrivilegeOfProcess>(privilege)),
              namesOf(serviceRows(), true))
        << privilege;
}

TEST_F(DM_BuilderTest, EachNameMakesAnObjectOfItsClassAndUnregisteredNamesGiveNothing)
{
  build(norvale::STARTED_BY_USER_AS_INTERACTIVE);
  for (const ServiceRow& row : serviceRows()) {
    const SmartPtr<svc::Service> made = registry().instance(row.name);
    ASSERT_TRUE(made) << row.name;
    EXPECT_TRUE(row.isOfItsClass(made.get())) << row.name;
    EXPECT_EQ(registry().instance(row.name), made) << row.name << ": a second request, the same instance";
    EXPECT_EQ(made->serviceRepository(), &registry()) << row.name;
  }
  // The log-on session resource asks for these and goes on without them.
  for (const char* name : {"UrpServerService", "RdpServerService", "rpcservice", ""})
    EXPECT_FALSE(registry().instance(name)) << "'" << name << "'";
}

TEST_F(DM_BuilderTest, TheLegacyServiceHoldsTheRegistrysRpcServiceUntilShutdown)
{
  build(norvale::STARTED_BY_USER_AS_INTERACTIVE);
  const SmartPtr<svc::Service> made = registry().instance("LegacyService");
  auto& legacy = dynamic_cast<svc::LegacyService&>(*made);
  ASSERT_TRUE(legacy.rpc());
  EXPECT_EQ(legacy.rpc(), registry().instance<svc::RpcService>());
  legacy.onShutdownBegin();
  EXPECT_FALSE(legacy.rpc());

  builder->tearDownRepositories();
  build(norvale::STARTED_AS_SERVICE);
  const SmartPtr<svc::Service> isolated = registry().instance("LegacyService");
  ASSERT_TRUE(isolated);
  EXPECT_FALSE(dynamic_cast<svc::LegacyService&>(*isolated).rpc()) << "the service process has no RPC service";
}

TEST_F(DM_BuilderTest, BuildMakesNoServiceAndNoDomainObject)
{
  build(norvale::STARTED_BY_USER_AS_INTERACTIVE);
  // An instance entered now is only taken when the name has none yet.
  for (const std::string& name : DM_Builder::serviceNames(nullptr, norvale::STARTED_BY_USER_AS_INTERACTIVE)) {
    const SmartPtr<svc::Service> probe(new svc::Service);
    registry().registerType(name, probe);
    EXPECT_EQ(registry().instance(name), probe) << name << " was made by the build";
  }
  for (const std::string& type : cLocalTypes) EXPECT_FALSE(facade().localRepo()->find(type)) << type;
}

TEST_F(DM_BuilderTest, TheSetUpsOfTheOsAndExecutionServicesSeeThePrivilegeGivenToBuild)
{
  for (int value = norvale::STARTED_AS_SERVICE; value <= norvale::UNDEFINED_PRIVILEGE_MODE; ++value) {
    SCOPED_TRACE(value);
    const auto privilege = static_cast<norvale::PrivilegeOfProcess>(value);
    build(privilege);
    const SmartPtr<svc::Service> os = registry().instance("OS_AbstractionService");
    const SmartPtr<svc::Service> execute = registry().instance("ExecuteService");
    ASSERT_TRUE(os && execute);
    EXPECT_EQ(dynamic_cast<svc::OS_AbstractionServiceImpl&>(*os).processPrivilege(), privilege);
    EXPECT_EQ(dynamic_cast<svc::ExecuteServiceImpl&>(*execute).actOnBehalfOfRemoteHost(),
              privilege == norvale::STARTED_BY_SERVICE_AS_INTERACTIVE ||
                  privilege == norvale::STARTED_BY_SERVICE_AS_NON_INTERACTIVE);
    builder->tearDownRepositories();
  }
}

TEST_F(DM_BuilderTest, StartedAsTheServiceTheFacadeIsIsolatedWithTheLocalTypesAndNoRpcService)
{
  build(norvale::STARTED_AS_SERVICE);
  EXPECT_FALSE(facade().distributedDO_Repo());
  EXPECT_FALSE(facade().serverDO_Repo());
  EXPECT_FALSE(facade().periodicUpdaterFactory());
  EXPECT_EQ(typesOf(facade().localRepo()->creator()), cLocalTypes);
  expectBuiltInvariant(facade().localRepo()->creator(), {dm::LocalObject, dm::LocalViewOfRemote});
  EXPECT_FALSE(registry().instance("RpcService"));
  EXPECT_FALSE(registry().instance<svc::RpcService>());
  // The other services are there all the same.
  EXPECT_TRUE(registry().instance("KeyValueService"));
}

TEST_F(DM_BuilderTest, EveryOtherPrivilegeGivesTheConnectedFacadeWithEveryTypeInTheRepositoryOfItsKind)
{
  for (int value = norvale::SHUTDOWN_ALL_INSTANCES; value <= norvale::UNDEFINED_PRIVILEGE_MODE; ++value) {
    SCOPED_TRACE(value);
    build(static_cast<norvale::PrivilegeOfProcess>(value));
    ASSERT_TRUE(facade().distributedDO_Repo() && facade().serverDO_Repo());
    EXPECT_EQ(typesOf(facade().localRepo()->creator()), cLocalTypes);
    EXPECT_EQ(typesOf(facade().distributedDO_Repo()->creator()), cDistributedTypes);
    EXPECT_EQ(typesOf(facade().serverDO_Repo()->creator()), cServerTypes);
    // The real periodic-updater factory, installed by the build.
    EXPECT_TRUE(dynamic_cast<application::service::PeriodicUpdaterFactoryImpl*>(
        facade().periodicUpdaterFactory().get()));
    builder->tearDownRepositories();
  }
  build(norvale::STARTED_BY_USER_AS_INTERACTIVE);
  expectBuiltInvariant(facade().localRepo()->creator(), {dm::LocalObject, dm::LocalViewOfRemote});
  expectBuiltInvariant(facade().distributedDO_Repo()->creator(), {dm::DistributedObject});
  expectBuiltInvariant(facade().serverDO_Repo()->creator(), {dm::ServerStoredObject});
  // Every row of the table, each in one repository.
  EXPECT_EQ(cLocalTypes.size() + cDistributedTypes.size() + cServerTypes.size(), 52u);
  // The implementation classes answer to the names of their interfaces.
  auto& local = facade().localRepo()->creator();
  EXPECT_TRUE(dynamic_cast<dm::Configuration_w_Qt*>(local.create("Configuration").get()));
  EXPECT_TRUE(dynamic_cast<dm::RemoteAccessToShowingUser*>(local.create("RemoteAccess").get()));
  EXPECT_TRUE(dynamic_cast<dm::ObserveUsersSFTP_AsLongAsInSession*>(
      local.create("ObserveUsersSFTP_AsLongAsInSession").get()));
  EXPECT_FALSE(facade().localRepo()->creator().create("Configuration_w_Qt"));
}

TEST_F(DM_BuilderTest, AGivenEndpointReachesTheRpcServiceOnItsFirstRequestAlsoWhenItsMakerDroppedIt)
{
  EndpointRecord record;
  SmartPtr<RecordingEndpoint> endpoint(new RecordingEndpoint(record, "given-home"));
  build(norvale::STARTED_AS_SERVICE, endpoint.get());
  // The maker lets it go before anybody asked for the RPC service.
  endpoint.reset();
  EXPECT_TRUE(record.timeOuts.empty()) << "the set-up ran before the first request";

  const SmartPtr<svc::RpcService> rpc = registry().instance<svc::RpcService>();
  ASSERT_TRUE(rpc);
  auto& impl = dynamic_cast<svc::RpcServiceImpl&>(*rpc);
  EXPECT_EQ(impl.timeOutMs(), 15000u);
  // The service handed its time-out to that endpoint and took its name.
  EXPECT_EQ(record.timeOuts, std::vector<unsigned int>{15000u});
  EXPECT_TRUE(impl.useEndpointnameAsHome());
  EXPECT_TRUE(impl.usePredefinedNameAsHome());

  EXPECT_EQ(registry().instance<svc::RpcService>(), rpc);
  EXPECT_EQ(record.timeOuts.size(), 1u) << "a second request ran the set-up again";
}

TEST_F(DM_BuilderTest, WithoutEndpointTheRpcServiceGetsItsOwnOverTheRegistrysNetworkServiceUnconnected)
{
  build(norvale::STARTED_BY_USER_AS_INTERACTIVE);
  // A stand-in for the server connection, so that the endpoint's use of it
  // shows; the registry has made none yet.
  registry().registerType<svc::testing::FakeNetwork>();
  const SmartPtr<svc::RpcService> rpc = registry().instance<svc::RpcService>();
  ASSERT_TRUE(rpc);
  auto& impl = dynamic_cast<svc::RpcServiceImpl&>(*rpc);
  const SmartPtr<svc::NetworkConnectionService> network = registry().instance<svc::NetworkConnectionService>();
  auto* fake = dynamic_cast<svc::testing::FakeNetwork*>(network.get());
  ASSERT_TRUE(fake);
  main.drain();
  EXPECT_EQ(impl.timeOutMs(), 15000u);
  EXPECT_FALSE(impl.isConnected());
  EXPECT_FALSE(impl.isConnecting());
  EXPECT_FALSE(impl.useEndpointnameAsHome());
  EXPECT_EQ(fake->socks5Queries(), 0) << "something connected before the server connection stood";

  // When the server connection stands, the endpoint opens its channel
  // through that instance's SOCKS5 port.
  fake->setConnected(true);
  main.drain();
  EXPECT_GE(fake->socks5Queries(), 1);
  EXPECT_EQ(registry().instance<svc::RpcService>(), rpc);
  fake->setConnected(false);
  main.drain();
}

TEST_F(DM_BuilderTest, DemolishReleasesTheFacadeThenTheRegistryInNameOrderAndReportsAfterReturning)
{
  build(norvale::STARTED_BY_USER_AS_INTERACTIVE);
  registry().registerType<ProbeService<kLastProbe>>();
  registry().registerType<ProbeService<kFirstProbe>>();
  ASSERT_TRUE(registry().instance(kLastProbe) && registry().instance(kFirstProbe));
  facade().localRepo()->creator().registerType<ProbeObject>();
  ASSERT_TRUE(facade().localRepo()->instance("ProbeObject"));

  bool returned = false;
  std::vector<std::string> atDone;
  builder->demolish([&](hx::ErrorID error) {
    EXPECT_EQ(error, hx::NoError);
    EXPECT_TRUE(returned) << "done ran inside demolish";
    EXPECT_FALSE(builder->mServiceRepository);
    EXPECT_FALSE(builder->mDO_Repository);
    atDone = demolition();
  });
  returned = true;
  EXPECT_FALSE(builder->mServiceRepository);
  EXPECT_FALSE(builder->mDO_Repository);
  EXPECT_TRUE(atDone.empty());
  main.drain();
  EXPECT_EQ(atDone, (std::vector<std::string>{"object", "service AProbe", "service ZProbe"}));
  builder.reset();
  EXPECT_EQ(demolition().size(), 3u) << "deleting the builder released something further";
}

TEST_F(DM_BuilderTest, AnEmptyDonePostsNothingAndAnUnbuiltBuilderStillReports)
{
  build(norvale::STARTED_BY_USER_AS_INTERACTIVE);
  builder->demolish(DM_Builder::Done());
  EXPECT_FALSE(builder->mServiceRepository || builder->mDO_Repository);
  EXPECT_EQ(main.pending(), 0u);

  DM_Builder unbuilt;
  int reports = 0;
  unbuilt.demolish([&](hx::ErrorID error) {
    EXPECT_EQ(error, hx::NoError);
    ++reports;
  });
  EXPECT_EQ(reports, 0);
  main.drain();
  EXPECT_EQ(reports, 1);
}

TEST_F(DM_BuilderTest, TearDownReleasesBothWithoutReportAndTheDestructorReleasesNeither)
{
  build(norvale::STARTED_BY_USER_AS_INTERACTIVE);
  registry().registerType<ProbeService<kFirstProbe>>();
  ASSERT_TRUE(registry().instance(kFirstProbe));
  builder->tearDownRepositories();
  EXPECT_FALSE(builder->mServiceRepository || builder->mDO_Repository);
  EXPECT_EQ(demolition(), std::vector<std::string>{"service AProbe"});
  EXPECT_EQ(main.pending(), 0u);
  demolition().clear();

  build(norvale::STARTED_BY_USER_AS_INTERACTIVE);
  registry().registerType<ProbeService<kFirstProbe>>();
  ASSERT_TRUE(registry().instance(kFirstProbe));
  std::unique_ptr<DO_Repository> facade(builder->mDO_Repository);
  std::unique_ptr<svc::ServiceRepository> services(builder->mServiceRepository);
  builder.reset();
  EXPECT_TRUE(demolition().empty()) << "the destructor released the registry";
  facade.reset();
  services.reset();
  EXPECT_EQ(demolition(), std::vector<std::string>{"service AProbe"});
}

}  // namespace
