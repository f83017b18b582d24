// Remote process handles between two programs of the local service
// program: the customer's program publishes its log-on session resource
// (session 5) with a process server that starts real children, the
// supporter's program (session 7) its own; each has its own settings
// folder, so they are two computers. The supporter starts processes in the
// customer's session and on his own resource, and attaches to them by UID.
#include "computer/support/ResourceDoubles.h"
#include "computer/support/SessionDoubles.h"
#include "domainmodel/computer/Computer.h"
#include "domainmodel/computer/Ps.h"
#include "domainmodel/computer/impl/ComputerResources.h"
#include "domainmodel/computer/impl/RemoteAccessToShowingUser.h"
#include "domainmodel/computer/impl/SupporterResources.h"
#include "domainmodel/user/LoggedOnUser.h"
#include "delegate/bind_w_args.h"
#include "network/NetworkConnectionService.h"
#include "network/PortRedirectionService.h"
#include "remote_process/PsClientService.h"
#include "remote_process/PsEndpoint.h"
#include "remote_process/PsServerService.h"
#include "remoteAccess/RemoteAccessClientService.h"
#include "remoteAccess/vnc/VncClientServiceImpl.h"
#include "remoteAccess/vnc/unix/VncServerServiceImpl.h"
#include "service/StoreFormat.h"
#include "service/private/ComputerFactory.h"
#include "threading/Post.h"
#include "support/ConfigurationWorld.h"
#include "support/LogCapture.h"
#include "support/SessionLogDoubles.h"
#include "support/ServicePrograms.h"
#include "support/UserKinds.h"
// Qt's application headers last: their keyword macros would rename emit.
#include "remote_process/support/PsInstanceNames.h"
#include "remoteAccess/support/ForwardingNetwork.h"
#include "remoteAccess/support/LoopbackForwarder.h"
#include "remoteAccess/support/VncHelperTree.h"
#include "support/XvfbDisplay.h"

#include <QImage>

#include <boost/json.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <cstdint>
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

// A user whose computer the case chooses: the program's own users take the
// computer of its settings again on every change of them.
class PlacedUser : public application::testing::ConsoleUserKind {
public:
  application::dm::UUID computerUUID() const override { return placed; }
  application::dm::UUID placed{std::string("uuid-elsewhere")};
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

// The texts of the handle's lines of one channel, in order.
std::string linesOf(const Ps& handle, ChannelType channel)
{
  std::string text;
  for (const auto& [id, line] : handle.get(0, service::Output::cNoId).mLines)
    if (line.mChannel == channel) text += line.mText;
  return text;
}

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
      addScreenServices();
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
    distributed.registerType<PlacedUser>();
    auto& local = program.facade->localRepo()->creator();
    local.registerType<application::dm::ComputerResources>();
    local.registerType<application::dm::SupporterResources>();
    local.registerType<Ps>();
    program.stack.registry->registerType<service::PsClientService>();
    // The client ends reach another computer's process through the server
    // connection's SOCKS5 port, which they look up in the registry.
    program.stack.registry->registerType(service::NetworkConnectionService::cServiceName, enteredNetwork(program));
  }
  // The server connection that the program's registry hands out.
  virtual SmartPtr<service::Service> enteredNetwork(ServiceProgram&) { return SmartPtr<service::Service>(network.get()); }
  // Services of the programs that the resources find when they are published.
  virtual void addScreenServices() {}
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
  static AttachOptions attached(service::PsFinishMode mode = service::IfCmdFinishes)
  {
    return AttachOptions(mode, application::dm::CompanyAccountIdentity("acme"), {});
  }
  // Starts the command on the customer's computer from the supporter's
  // program and waits for the one answer.
  Creation start(const ExecutableOptionsEx& options, service::PsFinishMode mode = service::IfCmdFinishes)
  {
    Creation made;
    const std::string computer = on([&] { return customerComputer->getIdentity(); });
    onOwner([&] {
      Ps::runAsAttached(supporter.facade.get(), ComputerIdentity(computer), options, attached(mode), made.ok(),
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
  // The SOCKS5 sessions the service's front opened to the server's
  // forwardings (127.0.0.2), and the bytes they carried to the process.
  struct ServerRoad {
    int sessions = 0;
    std::uint64_t bytesUp = 0;
  };
  ServerRoad serverRoad()
  {
    ServerRoad road;
    const boost::json::value answer = boost::json::parse(service->command(R"({"cmd":"socks.sessions"})"));
    for (const auto& session : answer.at("sessions").as_array()) {
      if (!session.at("destinationAsked").as_string().starts_with("127.0.0.2:")) continue;
      ++road.sessions;
      road.bytesUp += session.at("bytesUp").to_number<std::uint64_t>();
    }
    return road;
  }
  // The supporter of the supporter's program.
  SmartPtr<application::dm::Supporter> self()
  {
    return SmartPtr<application::dm::Supporter>(dynamic_cast<application::dm::Supporter*>(supporter.user.get()));
  }
  // Starts the command on the supporter's own resource and waits for the
  // one answer.
  Creation startOwn(const ExecutableOptionsEx& options, service::PsFinishMode mode = service::IfCmdFinishes)
  {
    Creation made;
    onOwner([&] {
      Ps::runAsAttached(supporter.facade.get(), self(), options, attached(mode), made.ok(), made.err());
      made.returned = true;
    });
    EXPECT_TRUE(waitFor([&] { return on([&] { return made.total(); }) > 0; }, std::chrono::milliseconds(20000)));
    onOwner([&] {
      for (const auto& handle : made.handles) held.push_back(SmartPtr<application::dm::DomainObject>(handle.get()));
    });
    return made;
  }
  // The handle's text of the channel holds `text` within the settling time.
  bool shows(const SmartPtr<Ps>& handle, const std::string& text, ChannelType channel = StdOut)
  {
    return settles([&] { return linesOf(*handle, channel).find(text) != std::string::npos; });
  }
  // The access token with which the customer's resource lists the process.
  std::string tokenOf(const std::string& uid)
  {
    return on([&] {
      for (const auto& process : customerResource->processUrls())
        if (process.psUid() == uid) return process.local().getPassphrase();
      return std::string();
    });
  }
  // The handle's process ended by a signal: the state and then the exit
  // status arrive (the state's change may come before the status).
  bool endsBySignal(const SmartPtr<Ps>& handle)
  {
    return settles([&] { return handle->state() == QProcess::NotRunning && handle->exitStatus() == QProcess::CrashExit; });
  }
  // The store's entry of the customer's resource: its fields and lock code.
  boost::json::object storedResource()
  {
    const std::string key = on([&] { return customerResource->getAddr(); });
    const boost::json::value dump = boost::json::parse(service->command(R"({"cmd":"kvs.dump"})"));
    for (const auto& entry : dump.at("entries").as_array())
      if (entry.at("key").as_string() == key) return entry.as_object();
    return {};
  }
  // Seeds the entry with these fields, keeping its lock code.
  bool seedResource(const boost::json::object& entry, const boost::json::array& fields)
  {
    return command(boost::json::serialize(boost::json::object{{"cmd", "kvs.seed"},
                                                              {"key", entry.at("key")},
                                                              {"fields", fields},
                                                              {"lockCode", entry.at("lockCode")}}));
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
  const std::string token = tokenOf(uid);
  onOwner([&] { cat->kill(); });
  // Neither the account's password nor the process's token reaches a log line.
  for (const auto& line : log.lines()) {
    EXPECT_EQ(line.text.find(cPassword), std::string::npos) << line.text;
    EXPECT_EQ(line.text.find(token), std::string::npos) << line.text;
  }
}

// The supporter drives the cat in the customer's session through the
// server: the process's address there carries its access token, which no
// log line shows.
TEST_F(PsAcrossPrograms, ACatThroughTheServerEchoesItsInputAndEndsOnTerminate)
{
  attend();
  norvale::testing::LogCapture log;
  const Creation made = start(launch("/bin/cat", "", 5));
  ASSERT_EQ(made.errors, std::vector<hx::ErrorID>{});
  ASSERT_EQ(made.handles.size(), 1u);
  const SmartPtr<Ps> cat = made.handles[0];
  ASSERT_TRUE(settles([&] { return cat->isConnected(); }))
      << "the handle never reached the process: state " << on([&] { return cat->processEndpoint()->lastConnectionState(); });
  EXPECT_FALSE(on([&] { return cat->view()->resourcesAreLocal(); }));
  EXPECT_EQ(serverRoad().sessions, 1) << "the road through the server";
  EXPECT_TRUE(on([&] { return cat->remoteStateIsInitialized(); }));
  EXPECT_EQ(on([&] { return cat->state(); }), QProcess::Running);
  const std::string token = tokenOf(on([&] { return cat->processEndpoint()->psUid(); }));

  onOwner([&] { cat->writeChannel("hallo welt\n"); });
  EXPECT_TRUE(shows(cat, "hallo welt")) << on([&] { return linesOf(*cat, StdOut); });
  EXPECT_NE(on([&] { return cat->last(); }), 0xFFFFFFFFu);

  onOwner([&] { cat->terminate(); });
  EXPECT_TRUE(endsBySignal(cat)) << on([&] { return static_cast<int>(cat->state()); });

  ASSERT_FALSE(token.empty());
  for (const auto& line : log.lines()) EXPECT_EQ(line.text.find(token), std::string::npos) << line.text;
}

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

TEST_F(PsAcrossPrograms, AShellsExitCodeArrivesWithItsOutput)
{
  attend();
  // The instance stays after its command ended, so that the handle can
  // still connect and read how it ended.
  const Creation made = start(launch("/bin/sh", "-c \"echo x; exit 3\"", 5), service::ByRequest);
  ASSERT_EQ(made.errors, std::vector<hx::ErrorID>{});
  ASSERT_EQ(made.handles.size(), 1u);
  const SmartPtr<Ps> shell = made.handles[0];
  ASSERT_TRUE(settles([&] { return shell->remoteStateIsInitialized() && shell->state() == QProcess::NotRunning; }))
      << "state " << on([&] { return static_cast<int>(shell->state()); });
  EXPECT_EQ(on([&] { return shell->exitCode(); }), 3);
  EXPECT_EQ(on([&] { return shell->exitStatus(); }), QProcess::NormalExit);
  EXPECT_EQ(on([&] { return linesOf(*shell, StdOut); }).find('x'), 0u);
}

TEST_F(PsAcrossPrograms, TwoHandlesOfOneUidShareOutputAndState)
{
  attend();
  const Creation made = start(launch("/bin/cat", "", 5));
  ASSERT_EQ(made.handles.size(), 1u);
  const SmartPtr<Ps> first = made.handles[0];
  ASSERT_TRUE(settles([&] { return first->isConnected(); }));
  const std::string uid = on([&] { return first->processEndpoint()->psUid(); });
  const std::string computer = on([&] { return customerComputer->getIdentity(); });
  Creation again;
  Notified heardFirst, heardSecond;
  onOwner([&] {
    Ps::attach(supporter.facade.get(), ComputerIdentity(computer), uid, again.ok(), again.err());
    again.returned = true;
  });
  ASSERT_TRUE(settles([&] { return again.total() > 0; }));
  EXPECT_FALSE(again.inside);
  ASSERT_EQ(again.handles.size(), 1u);
  const SmartPtr<Ps> second = again.handles[0];
  onOwner([&] {
    held.push_back(SmartPtr<application::dm::DomainObject>(second.get()));
    first->changeSignal().connect(&heardFirst, &Notified::changed);
    second->changeSignal().connect(&heardSecond, &Notified::changed);
  });
  EXPECT_NE(on([&] { return first.get(); }), on([&] { return second.get(); })) << "every call makes a new handle";
  EXPECT_TRUE(on([&] { return first->processEndpoint() == second->processEndpoint(); }));
  EXPECT_TRUE(on([&] { return second->isConnected(); }));

  onOwner([&] { second->writeChannel("geteilt\n"); });
  ASSERT_TRUE(shows(first, "geteilt"));
  EXPECT_EQ(on([&] { return linesOf(*second, StdOut); }), on([&] { return linesOf(*first, StdOut); }));
  EXPECT_GT(on([&] { return heardFirst.count; }), 0);
  EXPECT_GT(on([&] { return heardSecond.count; }), 0);

  onOwner([&] { first->kill(); });
  EXPECT_TRUE(endsBySignal(second));
  EXPECT_TRUE(endsBySignal(first));
  onOwner([&] {
    first->changeSignal().disconnect(&heardFirst);
    second->changeSignal().disconnect(&heardSecond);
  });
}

// The supporter starts processes on his own resource: the view of his own
// resources gives the local addresses, so nothing goes through the server.
TEST_F(PsAcrossPrograms, TheSupporterDrivesProcessesOnHisOwnResource)
{
  const Creation made = startOwn(launch("/bin/cat", "", 7));
  EXPECT_FALSE(made.inside);
  ASSERT_EQ(made.errors, std::vector<hx::ErrorID>{});
  ASSERT_EQ(made.handles.size(), 1u);
  const SmartPtr<Ps> cat = made.handles[0];
  EXPECT_EQ(on([&] { return executes[1]->starts; }), 1) << "started by the supporter's own process server";
  EXPECT_TRUE(on([&] { return cat->view()->resourcesAreLocal(); }));
  ASSERT_TRUE(settles([&] { return cat->isConnected(); }));
  onOwner([&] { cat->writeChannel("selbst\n"); });
  EXPECT_TRUE(shows(cat, "selbst"));
  onOwner([&] { cat->terminate(); });
  EXPECT_TRUE(endsBySignal(cat));

  const Creation shell = startOwn(launch("/bin/sh", "-c \"echo x; exit 3\"", 7), service::ByRequest);
  ASSERT_EQ(shell.handles.size(), 1u);
  const SmartPtr<Ps> sh = shell.handles[0];
  ASSERT_TRUE(settles([&] { return sh->remoteStateIsInitialized() && sh->state() == QProcess::NotRunning; }));
  EXPECT_EQ(on([&] { return sh->exitCode(); }), 3);
  EXPECT_EQ(on([&] { return linesOf(*sh, StdOut); }).find('x'), 0u);
  EXPECT_EQ(on([&] { return executes[1]->starts; }), 2);
  EXPECT_EQ(serverRoad().sessions, 0);
}

// A view of the supporter's resources for an own user on another computer
// gives the addresses through the server; once the own user is on the
// supporter's computer, the next change of the resource gives the local
// ones, and the handle's endpoint follows.
TEST_F(PsAcrossPrograms, AHandleFollowsItsViewToTheLocalAddressAndStaysOnAnUnchangedOne)
{
  std::string uid;
  {
    const Creation made = startOwn(launch("/bin/cat", "", 7));
    ASSERT_EQ(made.handles.size(), 1u);
    uid = on([&] { return made.handles[0]->processEndpoint()->psUid(); });
    // From here on only the view below steers the process's endpoint.
    onOwner([&] { made.handles[0]->onShutdownBegin(); });
  }
  SmartPtr<PlacedUser> elsewhere;
  SmartPtr<application::dm::SupporterResources> view;
  onOwner([&] {
    elsewhere = supporter.facade->createDistributed<PlacedUser>(ComputerIdentity("pending"));
    held.push_back(SmartPtr<application::dm::DomainObject>(elsewhere.get()));
    application::dm::SupporterResources::createBySupporter(
        self(), SmartPtr<application::dm::User>(elsewhere.get()), supporter.facade.get(),
        [&](const SmartPtr<application::dm::DomainObject>& made) {
          view = application::dm::checkedCast<application::dm::SupporterResources>(made);
          if (view) held.push_back(made);
        },
        {});
  });
  ASSERT_TRUE(settles([&] { return bool(view); }));
  EXPECT_FALSE(on([&] { return view->resourcesAreLocal(); }));
  Creation followed;
  onOwner([&] {
    Ps::deliverPs(uid, supporter.facade.get(), SmartPtr<application::dm::CurrentResource>(view.get()), followed.ok());
    for (const auto& handle : followed.handles) held.push_back(SmartPtr<application::dm::DomainObject>(handle.get()));
  });
  ASSERT_EQ(followed.handles.size(), 1u);
  const SmartPtr<Ps> cat = followed.handles[0];
  ASSERT_TRUE(settles([&] { return cat->isConnected() && cat->processEndpoint()->lastConnectionState() == 2; }));
  onOwner([&] { cat->writeChannel("fern\n"); });
  ASSERT_TRUE(shows(cat, "fern"));
  const ServerRoad remote = serverRoad();
  EXPECT_EQ(remote.sessions, 1) << "through the server";

  Notified heard;
  onOwner([&] { view->changeSignal().connect(&heard, &Notified::changed); });
  const auto changeResource = [&] {
    const int before = on([&] { return heard.count; });
    onOwner([&] { supporterResource->notifyChange(); });
    return settles([&] { return heard.count > before; });
  };
  // The same address again: the connection stays.
  ASSERT_TRUE(changeResource());
  EXPECT_EQ(on([&] { return cat->processEndpoint()->lastConnectionState(); }), 2);
  onOwner([&] { cat->writeChannel("gleich\n"); });
  EXPECT_TRUE(shows(cat, "gleich"));
  EXPECT_EQ(serverRoad().sessions, remote.sessions) << "a new connection to the same address";

  // The own user on the supporter's computer: the local address.
  onOwner([&] { elsewhere->placed = self()->computerUUID(); });
  EXPECT_TRUE(on([&] { return view->resourcesAreLocal(); }));
  ASSERT_TRUE(changeResource());
  ASSERT_TRUE(settles([&] { return cat->isConnected() && cat->processEndpoint()->lastConnectionState() == 2; }));
  const ServerRoad moved = serverRoad();
  onOwner([&] { cat->writeChannel("nah\n"); });
  EXPECT_TRUE(shows(cat, "nah"));
  EXPECT_EQ(serverRoad().sessions, moved.sessions);
  EXPECT_EQ(serverRoad().bytesUp, moved.bytesUp) << "the input still went through the server";
  EXPECT_NE(on([&] { return linesOf(*cat, StdOut); }).find("fern"), std::string::npos) << "output lost by the move";
  onOwner([&] {
    view->changeSignal().disconnect(&heard);
    cat->kill();
  });
  EXPECT_TRUE(endsBySignal(cat));
}

// The customer's resource goes out of sync, as when the service cut its
// owner: the handle drops its connection and keeps its state and output; a
// handle attached meanwhile stays unconnected until the entry is back.
TEST_F(PsAcrossPrograms, TheEntryVanishingDropsTheConnectionAndAHandleConnectsOnceListed)
{
  attend();
  const Creation made = start(launch("/bin/cat", "", 5));
  ASSERT_EQ(made.handles.size(), 1u);
  const SmartPtr<Ps> cat = made.handles[0];
  ASSERT_TRUE(settles([&] { return cat->isConnected(); }));
  const std::string uid = on([&] { return cat->processEndpoint()->psUid(); });
  onOwner([&] { cat->writeChannel("vorher\n"); });
  ASSERT_TRUE(shows(cat, "vorher"));

  const boost::json::object entry = storedResource();
  ASSERT_FALSE(entry.empty());
  boost::json::array offline;
  for (const auto& field : entry.at("fields").as_array())
    if (field.as_array().at(0).as_string() != application::service::cState) offline.push_back(field);
  offline.push_back(boost::json::array{application::service::cState, "HOME_OFFLINE"});
  ASSERT_TRUE(seedResource(entry, offline));
  ASSERT_TRUE(settles([&] { return !cat->isConnected(); })) << "the connection outlived the entry";
  EXPECT_EQ(on([&] { return cat->state(); }), QProcess::Running) << "the last state kept";
  EXPECT_NE(on([&] { return linesOf(*cat, StdOut); }).find("vorher"), std::string::npos) << "the output kept";

  Creation later;
  const std::string computer = on([&] { return customerComputer->getIdentity(); });
  onOwner([&] {
    Ps::attach(supporter.facade.get(), ComputerIdentity(computer), uid, later.ok(), later.err());
    later.returned = true;
  });
  ASSERT_TRUE(settles([&] { return later.total() > 0; }));
  ASSERT_EQ(later.handles.size(), 1u);
  const SmartPtr<Ps> attachedLater = later.handles[0];
  onOwner([&] { held.push_back(SmartPtr<application::dm::DomainObject>(attachedLater.get())); });
  EXPECT_FALSE(on([&] { return attachedLater->isConnected(); }));

  ASSERT_TRUE(seedResource(entry, entry.at("fields").as_array()));
  ASSERT_TRUE(settles([&] { return attachedLater->isConnected(); })) << "not connected once listed again";
  onOwner([&] { attachedLater->writeChannel("nachher\n"); });
  EXPECT_TRUE(shows(cat, "nachher"));
  EXPECT_NE(on([&] { return linesOf(*attachedLater, StdOut); }).find("vorher"), std::string::npos);
  onOwner([&] { cat->kill(); });
  EXPECT_TRUE(settles([&] { return cat->state() == QProcess::NotRunning; }));
}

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

// The supporter watches the customer's screen: the customer's program
// runs the real VNC helper on the tests' X display through its VNC server
// service, whose port the server forwards (127.0.0.2); the supporter's view
// of the presenting user drives the real endpoint facade to that published
// address, its local forwarding going through the service's SOCKS5 front.
class PresenterAcrossPrograms : public PsAcrossPrograms {
protected:
  void SetUp() override
  {
    ASSERT_TRUE(norvale::testing::XvfbDisplay::get().ready());
    ASSERT_TRUE(paint("#12a45c"));
    tree = std::make_unique<service::testing::VncHelperTree>(true, "listen", NRVVNC_HELPER_EXE);
    PsAcrossPrograms::SetUp();
  }
  void TearDown() override
  {
    onOwner([this] { presenter.reset(); });
    PsAcrossPrograms::TearDown();
    onOwner([this] {
      supporterRoad.reset();
      session.reset();
      sftp.reset();
    });
    tree.reset();
  }
  SmartPtr<service::Service> enteredNetwork(ServiceProgram& program) override
  {
    if (&program != &supporter) return PsAcrossPrograms::enteredNetwork(program);
    supporterRoad = SmartPtr<service::testing::ForwardingNetwork>(new service::testing::ForwardingNetwork);
    supporterRoad->setSocks5(sl::Url("127.0.0.1", service->port("socks5")));
    supporterRoad->viaSocks5(service->port("socks5"));
    supporterRoad->setConnected(true);
    return SmartPtr<service::Service>(supporterRoad.get());
  }
  void addScreenServices() override
  {
    customer.stack.registry->registerType<service::VncServerServiceImpl>();
    // The customer's SFTP address carries its password inside, as the SFTP
    // service offers it; it rides the same road as the VNC address.
    sftp = SmartPtr<application::testing::StubSftp>(new application::testing::StubSftp);
    sftp->set(std::string("http://nrv:") + cSftpPassword + "@127.0.0.1:2222", "fp");
    customer.stack.registry->registerType(application::testing::StubSftp::cServiceName,
                                          SmartPtr<service::Service>(sftp.get()));
    supporter.stack.registry->registerType<service::VncClientServiceImpl>();
    supporter.stack.registry->registerType<service::RemoteAccessClientService>();
    supporter.facade->localRepo()->creator().registerType<application::dm::RemoteAccessToShowingUser>();
  }
  static bool paint(const std::string& colour)
  {
    return norvale::testing::XvfbDisplay::get().run({"xsetroot", "-solid", colour});
  }
  // The supporter's view of a session of both in which a user of the
  // customer's program presents, one published with the customer's computer
  // as the program's user is once it knows that computer.
  SmartPtr<application::dm::RemoteAccessToShowingUser> viewOfThePresenter()
  {
    SmartPtr<application::dm::RemoteAccessToShowingUser> view;
    onOwner([&] {
      presenter = customer.facade->createDistributed<application::dm::LoggedOnUser>(
          ComputerIdentity(customerComputer->getIdentity()));
      held.push_back(SmartPtr<application::dm::DomainObject>(presenter.get()));
      customerComputer->signOn(presenter);
    });
    // The view looks its presenter up once, when the session names him; the
    // service names a presenter only after his program has published him,
    // which it does on its server's thread.
    EXPECT_TRUE(supporterFinds(on([&] { return presenter->getAddr(); }))) << "the presenter was never published";
    onOwner([&] {
      session = SmartPtr<application::testing::FollowedSession>(new application::testing::FollowedSession);
      session->setForeign(true);
      session->setObjAddr(supporter.stack.rpc->home() + "/Session~4");
      session->name = application::dm::SessionNameIdentity("12345678");
      session->members = {supporter.user->getAddr(), presenter->getAddr()};
      session->presenter = application::dm::UserIdentity(presenter->getAddr());
      view = application::dm::checkedCast<application::dm::RemoteAccessToShowingUser>(
          supporter.facade->instanceOfCurrentResource(SmartPtr<application::dm::Session>(session.get()), supporter.user));
      if (view) held.push_back(SmartPtr<application::dm::DomainObject>(view.get()));
    });
    return view;
  }
  // The colour in the middle of the endpoint's picture, 0xRRGGBB; -1
  // without a picture. On the owner thread.
  static long long centreOf(const application::dm::RemoteAccessToShowingUser& view)
  {
    const boost::shared_ptr<QImage> image = view.remoteAccessEndpoint()->image();
    if (!image || image->isNull()) return -1;
    return image->pixel(image->width() / 2, image->height() / 2) & 0xFFFFFF;
  }

  // Whether a lookup of the user at `address` from the supporter's program
  // succeeds within the settling time; each try waits for its answer.
  bool supporterFinds(const std::string& address)
  {
    struct Lookup {
      bool answered = false;
      bool found = false;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      const auto lookup = std::make_shared<Lookup>();
      onOwner([&] {
        supporter.facade->findUser(
            application::dm::UserIdentity(address),
            [lookup](const SmartPtr<application::dm::User>& user) {
              lookup->found = static_cast<bool>(user);
              lookup->answered = true;
            },
            [lookup](hx::ErrorID) { lookup->answered = true; });
      });
      if (!settles([&] { return lookup->answered; })) return false;
      if (on([&] { return lookup->found; })) return true;
    }
    return false;
  }
  // What a failed wait for the picture shows: the state of each hop, and
  // the last lines logged (the passwords never reach the log, as the test
  // checks at its end).
  std::string pictureHops(const application::dm::RemoteAccessToShowingUser& view,
                          const norvale::testing::LogCapture& log)
  {
    std::string text = on([&] {
      return "presenter available " + std::to_string(view.presenterIsAvailable()) + ", relay requests " +
             std::to_string(supporterRoad->requests().size()) + ", open relays " +
             std::to_string(supporterRoad->openRelays()) + ", centre " + std::to_string(centreOf(view)) + "\n";
    });
    const auto lines = log.lines();
    const std::size_t from = lines.size() > 200 ? lines.size() - 200 : 0;
    for (std::size_t i = from; i < lines.size(); ++i)
      text += std::to_string(lines[i].level) + " " + lines[i].text + "\n";
    return text;
  }

  static constexpr const char* cSftpPassword = "sftp-Kw7q2z";
  std::unique_ptr<service::testing::VncHelperTree> tree;
  SmartPtr<application::testing::StubSftp> sftp;
  SmartPtr<service::testing::ForwardingNetwork> supporterRoad;
  SmartPtr<application::testing::FollowedSession> session;
  SmartPtr<application::dm::LoggedOnUser> presenter;
};

TEST_F(PresenterAcrossPrograms, TheSupporterSeesTheCustomersScreenThroughTheServerUntilHeStopsPresenting)
{
  attend();
  norvale::testing::LogCapture log;
  const SmartPtr<service::VncServerService> vnc =
      on([&] { return customer.stack.registry->instance<service::VncServerService>(); });
  ASSERT_TRUE(settles([&] { return vnc->isRunning(); }, 30000)) << "helper: " << on([&] { return vnc->lastError(); });
  const std::string password = on([&] { return vnc->serverUrl().getPassphrase(); });
  ASSERT_FALSE(password.empty());

  const SmartPtr<application::dm::RemoteAccessToShowingUser> view = viewOfThePresenter();
  ASSERT_TRUE(view);
  ASSERT_TRUE(settles([&] { return centreOf(*view) == 0x12a45c; }, 30000)) << pictureHops(*view, log);
  EXPECT_TRUE(on([&] { return view->presenterIsAvailable() && !view->iAmShower(); }));
  ASSERT_FALSE(on([&] { return supporterRoad->requests().empty(); }));
  EXPECT_EQ(on([&] { return supporterRoad->requests().front().getServer(); }), "127.0.0.2")
      << "not the address the server published";
  EXPECT_GE(serverRoad().sessions, 1) << "the road through the server";
  // The picture stays live.
  ASSERT_TRUE(paint("#3c28d2"));
  EXPECT_TRUE(settles([&] { return centreOf(*view) == 0x3c28d2; }, 20000)) << std::hex << on([&] { return centreOf(*view); });
  EXPECT_EQ(on([&] { return supporterRoad->openRelays(); }), 1);
  EXPECT_EQ(on([&] { return view->sftpServerUrl().getPassphrase(); }), cSftpPassword)
      << "the SFTP address did not reach the supporter";

  // The customer stops presenting: the viewer's connection ends.
  onOwner([&] {
    session->presenter = application::dm::UserIdentity();
    session->notifyChange();
  });
  EXPECT_TRUE(settles([&] { return supporterRoad->openRelays() == 0; })) << "still connected";
  EXPECT_FALSE(on([&] { return view->presenterIsAvailable(); }));

  for (const auto& line : log.lines()) {
    EXPECT_EQ(line.text.find(password), std::string::npos) << line.text;
    EXPECT_EQ(line.text.find(cSftpPassword), std::string::npos) << line.text;
  }
}

}  // namespace
