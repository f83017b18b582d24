// Remote process handles between two programs of the local service
// program: the customer's program publishes its log-on session resource
// (session 5) with a process server that starts real children, the
// supporter's program (session 7) its own; each has its own settings
// folder, so they are two computers. The supporter starts processes in the
// customer's session and attaches to them by UID.
#include "computer/support/ResourceDoubles.h"
#include "computer/support/SessionDoubles.h"
#include "domainmodel/computer/Computer.h"
#include "domainmodel/computer/Ps.h"
#include "domainmodel/computer/impl/ComputerResources.h"
#include "domainmodel/computer/impl/SupporterResources.h"
#include "domainmodel/user/LoggedOnUser.h"
#include "delegate/bind_w_args.h"
#include "network/NetworkConnectionService.h"
#include "network/PortRedirectionService.h"
#include "remote_process/PsClientService.h"
#include "remote_process/PsEndpoint.h"
#include "remote_process/PsServerService.h"
#include "service/private/ComputerFactory.h"
#include "threading/Post.h"
#include "support/ConfigurationWorld.h"
#include "support/LogCapture.h"
#include "support/SessionLogDoubles.h"
#include "support/ServicePrograms.h"
#include "support/UserKinds.h"
// Qt's application headers last: their keyword macros would rename emit.
#include "remote_process/support/PsInstanceNames.h"
#include "remoteAccess/support/LoopbackForwarder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <utility>
#include <optional>
#include <string>
#include <vector>

namespace {

using application::dm::AttachOptions;
using application::dm::ComputerIdentity;
using application::dm::ExecutableOptionsEx;
using application::dm::Ps;
using application::testing::ServiceProgram;
using sl::testing::waitFor;

// A program's operating-system service: its log-on session (also the
// console's) and no system privileges, as on this platform.
template <int Session>
class ProgramOs : public service::testing::FakeOs {
public:
  hx::threading::LOGON_SESSION_ID currentProcessWindowsSessionId() override
  {
    return static_cast<hx::threading::LOGON_SESSION_ID>(Session);
  }
  hx::threading::LOGON_SESSION_ID currentConsoleWindowsSessionId() override
  {
    return static_cast<hx::threading::LOGON_SESSION_ID>(Session);
  }
};

// The server's forwarding of a process's port: a port on another loopback
// address that really relays to the process, which the client ends reach
// through the SOCKS5 port. Naming 127.0.0.2 alone is not enough: the
// process listens on 127.0.0.1 only, so nothing would answer there.
class LoopbackRedirection : public service::PortRedirectionService {
public:
  void addLocalPortForwarding(const sl::Url&, const OnUrl&, const OnError&) override {}
  void addRemotePortForwarding(const sl::Url& local, const OnUrl& onSuccess, const OnError& onError) override
  {
    const int port = forwarder.forward(local.getServer(), local.getPortAsInt());
    if (port <= 0) {
      if (onError) onError(hx::sl_ConnectionClosed);
      return;
    }
    sl::Url remote = local;
    remote.setServer("127.0.0.2");
    remote.setPort(static_cast<unsigned>(port));
    hx::threading::post2current(SmartPtr<hx::delegate::Foo_w_ArgsBase>(
        hx::delegate::bind_w_args(boost::function<void()>([onSuccess, remote] { onSuccess(remote); }))));
  }
  bool isWorking() const override { return true; }

private:
  service::testing::LoopbackForwarder forwarder{"127.0.0.2"};
};

// What a creation of a handle reported.
struct Creation {
  std::vector<SmartPtr<Ps>> handles;
  std::vector<hx::ErrorID> errors;
  bool returned = false, inside = false;
  Ps::Delivered ok()
  {
    return [this](const SmartPtr<Ps>& handle) {
      inside = inside || !returned;
      handles.push_back(handle);
    };
  }
  Ps::Failure err()
  {
    return [this](hx::ErrorID error) {
      inside = inside || !returned;
      errors.push_back(error);
    };
  }
  std::size_t total() const { return handles.size() + errors.size(); }
};

struct Notified : hx::delegate::CallBack {
  int count = 0;
  void changed() { ++count; }
};

class PsAcrossPrograms : public application::testing::ServicePrograms {
protected:
  static constexpr const char* cPassword = "Kennwort-9f3x";

  void SetUp() override
  {
    EndpointFixture::SetUp();
    application::testing::ConfigurationWorld::useApplicationNames();
    onOwner([this] {
      network->setSocks5(sl::Url("127.0.0.1", service->port("socks5")));
      makeProgram<ProgramOs<5>>(customer, "customer");
      makeProgram<ProgramOs<7>>(supporter, "supporter");
      network->setConnected(true);
    });
    for (ServiceProgram* program : {&customer, &supporter})
      ASSERT_TRUE(waitFor([&] { return on([&] { return program->stack.rpc->isConnected(); }); }));
    // The instances keep their records under their own names.
    names.emplace();
    onOwner([this] {
      for (ServiceProgram* program : {&customer, &supporter}) addProcessServer(*program);
      customerResource = publish(customer);
      supporterResource = publish(supporter);
      customerUser = customer.facade->createDistributed<application::dm::LoggedOnUser>(ComputerIdentity("pending"));
      customer.user = SmartPtr<application::dm::User>(customerUser.get());
      const auto kind =
          supporter.facade->createDistributed<application::testing::SupporterKind>(ComputerIdentity("pending"));
      supporter.user = SmartPtr<application::dm::User>(kind.get());
    });
    customerComputer = ownComputer(customer);
    supporterComputer = ownComputer(supporter);
    ASSERT_TRUE(customerComputer && supporterComputer);
    ASSERT_NE(on([&] { return customerComputer->getIdentity(); }), on([&] { return supporterComputer->getIdentity(); }))
        << "the two programs share one computer";
    onOwner([this] { customerComputer->signOn(customerUser); });
    // Until the supporter's copy of the customer's resource is in sync, a
    // view of that computer offers no resource.
    SmartPtr<application::dm::ComputerResources> view;
    const std::string computer = on([&] { return customerComputer->getIdentity(); });
    onOwner([&] {
      supporter.facade->createComputerResourcesByIdentity(
          ComputerIdentity(computer),
          [&](const SmartPtr<application::dm::DomainObject>& made) {
            view = application::dm::checkedCast<application::dm::ComputerResources>(made);
            if (view) held.push_back(made);
          },
          {});
    });
    ASSERT_TRUE(settles([&] {
      return view && view->findResource(static_cast<hx::threading::LOGON_SESSION_ID>(5),
                                        application::dm::CurrentResource::SYSTEM_RIGHTS_PREFERRED);
    })) << "the customer's resource never came in sync";
  }
  void TearDown() override
  {
    onOwner([this] {
      for (auto it = held.rbegin(); it != held.rend(); ++it) (*it)->onShutdownBegin();
      held.clear();
      customerComputer.reset();
      supporterComputer.reset();
      customerUser.reset();
      // The instances still running go with their processes.
      for (const auto& [program, session] : {std::pair<ServiceProgram*, int>{&customer, 5}, {&supporter, 7}})
        if (program->stack.registry)
          if (const auto ps = program->stack.registry->instance<service::PsServerService>())
            ps->terminateAllPsOf(static_cast<hx::threading::LOGON_SESSION_ID>(session));
      customerResource.reset();
      supporterResource.reset();
      for (ServiceProgram* program : {&supporter, &customer}) program->reset();
    });
    names.reset();
    EndpointFixture::TearDown();
  }

  template <class Os>
  void makeProgram(ServiceProgram& program, const std::string& folder)
  {
    // Settings folders of its own: another computer name and secret.
    const char* before = std::getenv("NORVALE_ROOT");
    const std::string previous = before ? before : "";
    ::setenv("NORVALE_ROOT", application::testing::scratchFolder(("ps-" + folder).c_str()).c_str(), 1);
    program.make<Os>(network, rpcUrl());
    ::setenv("NORVALE_ROOT", previous.c_str(), 1);
    program.facade->serverDO_Repo()->creator().registerType<application::dm::Computer>();
    auto& distributed = program.facade->distributedDO_Repo()->creator();
    distributed.registerType<application::dm::LoggedOnUser>();
    distributed.registerType<application::testing::SupporterKind>();
    auto& local = program.facade->localRepo()->creator();
    local.registerType<application::dm::ComputerResources>();
    local.registerType<application::dm::SupporterResources>();
    local.registerType<Ps>();
    program.stack.registry->registerType<service::PsClientService>();
    // The client ends reach another computer's process through the server
    // connection's SOCKS5 port, which they look up in the registry.
    program.stack.registry->registerType(service::NetworkConnectionService::cServiceName,
                                         SmartPtr<service::Service>(network.get()));
  }
  void addProcessServer(ServiceProgram& program)
  {
    service::ServiceRepository& registry = *program.stack.registry;
    const SmartPtr<application::testing::RootRightsExecute> execute(new application::testing::RootRightsExecute);
    registry.registerType(service::ExecuteService::cServiceName, SmartPtr<service::Service>(execute.get()));
    registry.registerType(service::PortRedirectionService::cServiceName,
                          SmartPtr<service::Service>(new LoopbackRedirection));
    registry.registerType<service::PsServerService>();
    registry.instance<service::PsServerService>()->setAppWrapper(PS_TEST_INSTANCE_EXE);
    executes.push_back(execute);
  }
  SmartPtr<application::dm::WindowsSessionResourceImpl> publish(ServiceProgram& program)
  {
    const auto resource = program.facade->createDistributed<application::dm::WindowsSessionResourceImpl>();
    program.facade->instance<application::dm::LocalWindowsSessionResource>()->mResource =
        SmartPtr<application::dm::WindowsSessionResource>(resource.get());
    return resource;
  }
  SmartPtr<application::dm::Computer> ownComputer(ServiceProgram& program)
  {
    SmartPtr<application::dm::Computer> found;
    bool answered = false;
    onOwner([&] {
      const auto factory = application::service::ComputerFactory::create(program.facade.get());
      factory->createOrFindComputer(
          [&](const SmartPtr<application::dm::DomainObject>& made) {
            found = application::dm::checkedCast<application::dm::Computer>(made);
            answered = true;
          },
          [&](hx::ErrorID) { answered = true; }, factory);
    });
    EXPECT_TRUE(waitFor([&] { return on([&] { return answered; }); }));
    return on([&] { return found; });
  }
  // The supporter opened a session in which the customer's user presents.
  void attend()
  {
    onOwner([this] {
      const auto computer = application::dm::checkedCast<application::testing::FakeLocalComputer>(
          customer.facade->instance<application::dm::LocalComputer>());
      ASSERT_TRUE(computer);
      application::testing::attendSession(*computer, supporter.stack.rpc->home() + "/Session~4",
                                          customer.user->getAddr(), "");
    });
  }
  static ExecutableOptionsEx launch(const std::string& executable, const std::string& arguments, int session)
  {
    ExecutableOptionsEx options;
    options.executable = executable;
    options.arguments = arguments;
    options.logonSessionId = static_cast<hx::threading::LOGON_SESSION_ID>(session);
    return options;
  }
  static AttachOptions attached()
  {
    return AttachOptions(service::IfCmdFinishes, application::dm::CompanyAccountIdentity("acme"), {});
  }
  // Starts the command on the customer's computer from the supporter's
  // program and waits for the one answer.
  Creation start(const ExecutableOptionsEx& options)
  {
    Creation made;
    const std::string computer = on([&] { return customerComputer->getIdentity(); });
    onOwner([&] {
      Ps::runAsAttached(supporter.facade.get(), ComputerIdentity(computer), options, attached(), made.ok(),
                        made.err());
      made.returned = true;
    });
    EXPECT_TRUE(waitFor([&] { return on([&] { return made.total(); }) > 0; }, std::chrono::milliseconds(20000)));
    onOwner([&] {
      for (const auto& handle : made.handles) held.push_back(SmartPtr<application::dm::DomainObject>(handle.get()));
    });
    return made;
  }
  bool settles(const std::function<bool()>& done, int ms = 20000)
  {
    return waitFor([&] { return on(done); }, std::chrono::milliseconds(ms));
  }
  ServiceProgram customer, supporter;
  std::optional<service::testing::InstanceNames> names;
  SmartPtr<application::dm::WindowsSessionResourceImpl> customerResource, supporterResource;
  SmartPtr<application::dm::Computer> customerComputer, supporterComputer;
  SmartPtr<application::dm::LoggedOnUser> customerUser;
  std::vector<SmartPtr<application::testing::RootRightsExecute>> executes;
  std::vector<SmartPtr<application::dm::DomainObject>> held;
};

TEST_F(PsAcrossPrograms, StartingACatOnTheCustomersSessionDeliversOneHandleAndLogsNoSecret)
{
  attend();
  norvale::testing::LogCapture log;
  ExecutableOptionsEx options = launch("/bin/cat", "", 5);
  options.account.password = cPassword;
  const Creation made = start(options);
  EXPECT_FALSE(made.inside) << "reported inside the call";
  ASSERT_EQ(made.errors, std::vector<hx::ErrorID>{});
  ASSERT_EQ(made.handles.size(), 1u);
  const SmartPtr<Ps> cat = made.handles[0];
  const std::string uid = on([&] { return cat->processEndpoint()->psUid(); });
  EXPECT_FALSE(uid.empty());
  EXPECT_EQ(on([&] { return cat->getIdentity(); }), "Ps~" + uid);
  EXPECT_FALSE(on([&] { return cat->view()->resourcesAreLocal(); })) << "another computer: through the server";
  EXPECT_EQ(on([&] { return executes[0]->starts; }), 1);
  // The customer's resource lists the process with its token.
  ASSERT_TRUE(settles([&] {
    for (const auto& process : customerResource->processUrls())
      if (process.psUid() == uid && !process.local().getPassphrase().empty()) return true;
    return false;
  }));
  const std::string token = on([&] {
    for (const auto& process : customerResource->processUrls())
      if (process.psUid() == uid) return process.local().getPassphrase();
    return std::string();
  });
  onOwner([&] { cat->kill(); });
  // Neither the account's password nor the process's token reaches a log line.
  for (const auto& line : log.lines()) {
    EXPECT_EQ(line.text.find(cPassword), std::string::npos) << line.text;
    EXPECT_EQ(line.text.find(token), std::string::npos) << line.text;
  }
}

// The texts of the handle's lines of one channel, in order.
std::string linesOf(const Ps& handle, ChannelType channel)
{
  std::string text;
  for (const auto& [id, line] : handle.get(0, service::Output::cNoId).mLines)
    if (line.mChannel == channel) text += line.mText;
  return text;
}

// Through the server the client end does not connect yet: it now tries
// (the registry has the server connection) but its connection goes down
// (state 3) at the relay on 127.0.0.2. Enabled again once that road is
// mended.
TEST_F(PsAcrossPrograms, OnItsOwnComputerAProgramReachesTheProcessDirectly)
{
  Creation made;
  const std::string computer = on([&] { return customerComputer->getIdentity(); });
  onOwner([&] {
    Ps::runAsAttached(customer.facade.get(), ComputerIdentity(computer), launch("/bin/cat", "", 5), attached(),
                      made.ok(), made.err());
    made.returned = true;
  });
  ASSERT_TRUE(settles([&] { return made.total() > 0; }));
  ASSERT_EQ(made.errors, std::vector<hx::ErrorID>{});
  ASSERT_EQ(made.handles.size(), 1u);
  const SmartPtr<Ps> cat = made.handles[0];
  onOwner([&] { held.push_back(SmartPtr<application::dm::DomainObject>(cat.get())); });
  EXPECT_TRUE(on([&] { return cat->view()->resourcesAreLocal(); }));
  ASSERT_TRUE(settles([&] { return cat->isConnected(); })) << "the handle never reached the process";
  onOwner([&] { cat->writeChannel("direkt\n"); });
  EXPECT_TRUE(settles([&] { return linesOf(*cat, StdOut).find("direkt") != std::string::npos; }));
  onOwner([&] { cat->kill(); });
  EXPECT_TRUE(settles([&] { return cat->state() == QProcess::NotRunning; }));
}

// Through the server the client end does not connect yet: it now tries
// (the registry has the server connection) but its connection goes down
// (state 3) at the relay on 127.0.0.2. Enabled again once that road is
// mended.
TEST_F(PsAcrossPrograms, AHandleNotifiesOnceAfterCreationAndAnUnlistedUidStaysUnconnected)
{
  Creation made;
  Notified heard;
  const std::string computer = on([&] { return customerComputer->getIdentity(); });
  onOwner([&] {
    Ps::attach(supporter.facade.get(), ComputerIdentity(computer), "no-such-uid",
               [&](const SmartPtr<Ps>& handle) {
                 made.ok()(handle);
                 handle->changeSignal().connect(&heard, &Notified::changed);
               },
               made.err());
    made.returned = true;
  });
  ASSERT_TRUE(settles([&] { return made.total() > 0; }));
  EXPECT_FALSE(made.inside);
  ASSERT_EQ(made.handles.size(), 1u);
  const SmartPtr<Ps> ghost = made.handles[0];
  onOwner([&] { held.push_back(SmartPtr<application::dm::DomainObject>(ghost.get())); });
  EXPECT_TRUE(settles([&] { return heard.count > 0; }));
  EXPECT_EQ(on([&] { return heard.count; }), 1);
  EXPECT_FALSE(on([&] { return ghost->isConnected(); }));
  EXPECT_FALSE(on([&] { return ghost->remoteStateIsInitialized(); }));
  EXPECT_EQ(on([&] { return ghost->first(); }), 0xFFFFFFFFu);
  EXPECT_EQ(on([&] { return ghost->last(); }), 0xFFFFFFFFu);
  onOwner([&] { ghost->changeSignal().disconnect(&heard); });
}

TEST_F(PsAcrossPrograms, NoResourceOfTheSessionOrAMissingProgramGivesOneErrorAndNoHandle)
{
  attend();
  const Creation none = start(launch("/bin/cat", "", 9));
  EXPECT_FALSE(none.inside);
  EXPECT_TRUE(none.handles.empty());
  EXPECT_EQ(none.errors, std::vector<hx::ErrorID>{hx::sl_ConnectionClosed});

  onOwner([&] { customer.stack.registry->instance<service::PsServerService>()->setAppWrapper("/no/such/program"); });
  const Creation missing = start(launch("/bin/cat", "", 5));
  EXPECT_TRUE(missing.handles.empty());
  ASSERT_EQ(missing.errors.size(), 1u);
  EXPECT_NE(missing.errors[0], hx::NoError);
  EXPECT_NE(missing.errors[0], hx::sl_WrongState) << "refused instead of tried";
}

TEST_F(PsAcrossPrograms, ACallerTheResourceRefusesGetsWrongStateAndNothingStarts)
{
  // No session of the customer's computer: the supporter is not entitled.
  const Creation refused = start(launch("/bin/cat", "", 5));
  EXPECT_TRUE(refused.handles.empty());
  EXPECT_EQ(refused.errors, std::vector<hx::ErrorID>{hx::sl_WrongState});
  EXPECT_EQ(on([&] { return executes[0]->starts; }), 0);
  EXPECT_TRUE(on([&] { return customer.stack.registry->instance<service::PsServerService>()->getPsConst().empty(); }));
}

}  // namespace
