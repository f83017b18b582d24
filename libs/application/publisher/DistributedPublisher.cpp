// distributed_publisher: a small program of the application library's tests
// that plays a second process of the program owning a distributed object.
//
//   distributed_publisher <rpc port>
//     connects directly to the local service's JSON-RPC listener on
//     127.0.0.1:<rpc port> under a home name of its own, publishes one
//     session (the tests' TestSession, title "from-child") and prints
//     "published <address>" once its entry is written. Every call of the
//     session's functions is printed as "call <function> <caller>". It runs
//     until its standard input ends or says "quit".
//   distributed_publisher <rpc port> user
//     publishes a user (type "LoggedOnUser", host name "publisher")
//     instead, printing "call checkForExistingFiles <caller>" for each
//     such call before the user answers it.
//   distributed_publisher <rpc port> chat <name> <sender>
//     finds the chat record and current posting named <name> in the store,
//     makes a chat over them, posts the line "hallo von <sender>" and
//     prints "posted" once the store has it; then, whenever the chat's
//     entries change, "chat " and the entries in the chat's order as
//     "<ms>|<sender>|<text>" joined by ";".
#include "middleware/common/LocalConnectionFactory.h"
#include "middleware/common/RpcEndpointOverTransportLayer.h"
#include "network/KeyValueService.h"
#include "os_abstraction/OS_AbstractionServiceImpl.h"
#include "rpc/RpcServiceImpl.h"
#include "service/DistributedDO_Repository.h"
#include "service/ServerDO_Repository.h"
#include "domainmodel/session/ChatImpl.h"
#include "domainmodel/user/UserImpl.h"
#include "service/DomainObjectCreator.h"
#include "service/ServiceRepository.h"
#include "support/DistributedObjects.h"
#include "support/FakeNetwork.h"
#include "support/TransportTesting.h"
#include "time/LayerTimer.h"

#include <boost/scoped_ptr.hpp>

#include <atomic>
#include <chrono>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <thread>

namespace {

class PublisherOs : public service::OS_AbstractionServiceImpl {
public:
  std::string hostName() const override { return "publisher"; }
};

// The session, saying who called it.
class PrintingSession : public application::testing::TestSession {
public:
  void onCreationDone() override
  {
    TestSession::onCreationDone();
    registerFunction("close", &PrintingSession::printedClose);
  }
  void printedClose(const std::string& caller, const std::string& reason, const Result& onResult,
                    const Failure& onError)
  {
    std::cout << "call close " << caller << std::endl;
    close(caller, reason, onResult, onError);
  }
};

// A user of the logged-on kind, saying who asked it.
class PrintingUser : public application::dm::UserImpl {
public:
  static constexpr const char* cTypeName = "LoggedOnUser";
  std::string getType() const override { return cTypeName; }
  void checkForExistingFiles(const std::string& caller, const Paths& paths, const Result& onResult,
                             const Failure& onError) override
  {
    std::cout << "call checkForExistingFiles " << caller << std::endl;
    UserImpl::checkForExistingFiles(caller, paths, onResult, onError);
  }
};

// The chat's entries in its order, as the chat tests compare them.
std::string entriesOf(const application::dm::ChatImpl& chat)
{
  std::string line;
  for (const auto& [key, posting] : chat.getChatRecord()) {
    if (!line.empty()) line += ";";
    line += std::to_string(key.first.totalMs()) + "|" + posting->senderName + "|" + posting->postingText();
  }
  return line;
}

// The chat mode: runs until the standard input ends or says "quit".
int runChat(sl::testing::QueueThread& owner, service::ServiceRepository& registry, const std::string& name,
            const std::string& sender)
{
  using namespace application::dm;
  std::unique_ptr<application::service::ServerDO_Repository> store;
  SmartPtr<ChatRecordOnServer> record;
  SmartPtr<CurrentPosting> current;
  SmartPtr<ChatImpl> chat;
  int answers = 0;
  bool failed = false;
  owner.run([&] {
    store = std::make_unique<application::service::ServerDO_Repository>(nullptr, &registry);
    store->creator().registerType<ChatRecordOnServer>();
    store->creator().registerType<CurrentPosting>();
  });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  auto until = [&](const std::function<bool()>& done) {
    bool held = false;
    while (!held && std::chrono::steady_clock::now() < deadline) {
      owner.run([&] { held = done(); });
      if (!held) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return held;
  };
  if (!until([&] { return registry.instance<service::RpcService>()->isConnected(); })) return 1;
  owner.run([&] {
    const auto failure = [&](hx::ErrorID) {
      ++answers;
      failed = true;
    };
    store->find(Identity("ChatRecordOnServer~" + name),
                [&](const SmartPtr<DomainObject>& found) {
                  ++answers;
                  record = dynamic_cast<ChatRecordOnServer*>(found.get());
                },
                failure);
    store->find(Identity("CurrentPosting~" + name),
                [&](const SmartPtr<DomainObject>& found) {
                  ++answers;
                  current = dynamic_cast<CurrentPosting*>(found.get());
                },
                failure);
  });
  if (!until([&] { return answers == 2; }) || failed || !record || !current) {
    std::cout << "not-found" << std::endl;
    return 1;
  }
  owner.run([&] {
    chat = new ChatImpl();
    chat->setIdentity("Chat~" + name);
    chat->setServiceRepository(&registry);
    chat->set(current);
    chat->set(record);
    chat->onCreationDone();
    chat->postChat(sender, UserIdentity(), "hallo von " + sender);
  });
  if (!until([&] { return !record->changesNotYetSent() && !current->changesNotYetSent(); })) return 1;
  std::cout << "posted" << std::endl;

  // Prints the entries whenever they change, while the input is open.
  std::atomic<bool> quit{false};
  std::thread input([&quit] {
    std::string line;
    while (std::getline(std::cin, line) && line != "quit") {
    }
    quit = true;
  });
  std::string shown;
  while (!quit) {
    std::string now;
    owner.run([&] { now = entriesOf(*chat); });
    if (now != shown) {
      shown = now;
      std::cout << "chat " << shown << std::endl;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  input.join();
  owner.run([&] {
    chat->onShutdownBegin();
    chat.reset();
    record.reset();
    current.reset();
    store.reset();
  });
  return 0;
}

}  // namespace

int main(int argc, char** argv)
{
  if (argc < 2) return 2;
  const unsigned short port = static_cast<unsigned short>(std::stoi(argv[1]));
  const bool asUser = argc > 2 && std::string(argv[2]) == "user";
  const bool asChat = argc > 4 && std::string(argv[2]) == "chat";
  hx::time::LayerTimer::GetDynamicSingletonPtr(16u);
  sl::testing::QueueThread owner("publisher");
  SmartPtr<service::testing::FakeNetwork> network;
  SmartPtr<service::middleware::RpcEndpointOverTransportLayer> endpoint;
  std::unique_ptr<service::ServiceRepository> registry;
  std::unique_ptr<application::service::DistributedDO_Repository> repository;
  SmartPtr<PrintingSession> session;
  SmartPtr<PrintingUser> user;
  owner.run([&] {
    network = new service::testing::FakeNetwork;
    boost::scoped_ptr<service::middleware::JSON_ChannelFactory> factory(
        new service::middleware::LocalConnectionFactory(sl::Url("127.0.0.1", port), network));
    endpoint = new service::middleware::RpcEndpointOverTransportLayer(network, factory, 15000);
    registry = std::make_unique<service::ServiceRepository>();
    registry->registerType<PublisherOs>();
    const SmartPtr<service::middleware::RpcEndpoint> given(endpoint.get());
    registry->registerType<service::RpcServiceImpl>(
        [given](service::Service* made) { service::RpcServiceImpl::configure(made, given, 15000); });
    registry->registerType<service::KeyValueService>();
    registry->instance<service::RpcService>();
    registry->instance<service::KeyValueService>();
    repository = std::make_unique<application::service::DistributedDO_Repository>(nullptr, registry.get());
    repository->creator().registerType<PrintingSession>();
    repository->creator().registerType<PrintingUser>();
    network->setConnected(true);
  });
  if (asChat) {
    const int status = runChat(owner, *registry, argv[3], argv[4]);
    owner.run([&] {
      repository.reset();
      registry.reset();
      endpoint.reset();
      network.reset();
    });
    return status;
  }
  // Published once the RPC service has its name and the entry is written.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  bool published = false;
  while (!published && std::chrono::steady_clock::now() < deadline) {
    owner.run([&] {
      if (!session && !user && registry->instance<service::RpcService>()->isConnected()) {
        if (asUser)
          user = repository->create<PrintingUser>(application::dm::ComputerIdentity("publisher-pc"));
        else
          session = repository->create<PrintingSession>(std::string("from-child"));
      }
      application::dm::DistributedDO_Base* made =
          session ? static_cast<application::dm::DistributedDO_Base*>(session.get()) : user.get();
      published = made && (made->syncState() & application::dm::DistributedDO_Base::ENTRY_ALIVE) != 0 &&
                  !made->getAddr().empty();
      if (published) std::cout << "published " << made->getAddr() << std::endl;
    });
    if (!published) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (!published) {
    std::cout << "not-published" << std::endl;
    return 1;
  }
  std::string line;
  while (std::getline(std::cin, line) && line != "quit") {
  }
  owner.run([&] {
    session.reset();
    user.reset();
    repository.reset();
    registry.reset();
    endpoint.reset();
    network.reset();
  });
  return 0;
}
