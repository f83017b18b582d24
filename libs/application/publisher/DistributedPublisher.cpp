// distributed_publisher: a small program of the application library's tests
// that plays a second process of the program owning a distributed object.
// It runs as the program does: an application object whose main thread
// owns everything and runs the Qt event loop.
//
//   distributed_publisher <rpc port>
//     connects directly to the local service's JSON-RPC listener on
//     127.0.0.1:<rpc port> under a home name of its own, publishes one
//     session (the tests' TestSession, title "from-child") and prints
//     "published <address>" once the store holds its entry. Every call of the
//     session's functions is printed as "call <function> <caller>".
//   distributed_publisher <rpc port> user
//     publishes the logged-on user (a LoggedOnUser, host name "publisher")
//     instead, printing "call checkForExistingFiles <caller>" for each
//     such call before the user answers it.
//   distributed_publisher <rpc port> supporter <logon ms>
//     publishes a supporter of the company "acme" (host name "publisher")
//     whose log-on time is <logon ms> since 1970, a workmate as the other
//     supporters of the company see him. Each input line "logon <ms>" gives
//     him that log-on time instead; "logon <ms> stored" is printed once the
//     store holds it.
//   distributed_publisher <rpc port> chat <name> <sender>
//     finds the chat record and current posting named <name> in the store,
//     makes a chat over them, posts the line "hallo von <sender>" and
//     prints "posted" once the store has it; then, whenever the chat's
//     entries change, "chat " and the entries in the chat's order as
//     "<ms>|<sender>|<text>" joined by ";".
//
// It runs until its standard input ends or says "quit" (it then prints
// "stopped"), or until SIGTERM or SIGHUP end its event loop as the system
// does at log-out. Then the application emits aboutToQuit, on which the
// user marks itself logged off; the program waits (at most
// cQuitMarkWaitMs) until the store holds the user's last published text,
// prints "stopped quit-mark stored" or "stopped quit-mark not-stored" and
// ends.
#include "middleware/common/LocalConnectionFactory.h"
#include "middleware/common/RpcEndpointOverTransportLayer.h"
#include "network/KeyValueService.h"
#include "os_abstraction/OS_AbstractionServiceImpl.h"
#include "rpc/RpcServiceImpl.h"
#include "service/DistributedDO_Repository.h"
#include "service/ServerDO_Repository.h"
#include "service/StoreFormat.h"
#include "domainmodel/session/ChatImpl.h"
#include "domainmodel/user/LoggedOnUser.h"
#include "service/DomainObjectCreator.h"
#include "service/ServiceRepository.h"
#include "support/DistributedObjects.h"
#include "support/UserKinds.h"
#include "support/FakeNetwork.h"
#include "support/TransportTesting.h"
#include "time/LayerTimer.h"

#include "private/TiremCoreApplication.h"

#include <QEventLoop>
#include <QSocketNotifier>
#include <QTimer>

#include <boost/scoped_ptr.hpp>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <thread>

#include <unistd.h>

namespace {

// How long the publisher waits for the store to confirm the text of the
// quit mark, and how often it looks, after a termination signal.
constexpr int cQuitMarkWaitMs = 5000;
constexpr int cStorePollMs = 20;
// How long it waits for its object to be published.
constexpr int cPublishWaitMs = 20000;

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

// The logged-on user, saying who asked it.
class PrintingUser : public application::dm::LoggedOnUser {
public:
  void checkForExistingFiles(const std::string& caller, const Paths& paths, const Result& onResult,
                             const Failure& onError) override
  {
    std::cout << "call checkForExistingFiles " << caller << std::endl;
    LoggedOnUser::checkForExistingFiles(caller, paths, onResult, onError);
  }
};

// Ends the event loop when standard input ends or reads "quit"; hands
// every other whole line to `onLine`, if given.
class InputWatch {
public:
  using Line = std::function<void(const std::string&)>;
  explicit InputWatch(hx::TiremCoreApplication& app, Line onLine = Line())
      : mNotifier(STDIN_FILENO, QSocketNotifier::Read)
  {
    QObject::connect(&mNotifier, &QSocketNotifier::activated, [this, &app, onLine] {
      char chunk[256];
      const ssize_t got = ::read(STDIN_FILENO, chunk, sizeof chunk);
      if (got > 0) mText.append(chunk, static_cast<std::size_t>(got));
      if (got == 0 || (got < 0 && errno != EINTR) || mText.find("quit") != std::string::npos) {
        mNotifier.setEnabled(false);
        app.exit(hx::NoError);
        return;
      }
      for (std::size_t end = mText.find('\n'); end != std::string::npos; end = mText.find('\n')) {
        const std::string line = mText.substr(0, end);
        mText.erase(0, end + 1);
        if (onLine) onLine(line);
      }
    });
  }

private:
  QSocketNotifier mNotifier;
  std::string mText;
};

// Runs the main thread's loop until an ask answers true or `limitMs`
// pass, asking every cStorePollMs (one ask at a time). An answer that
// comes after the end changes nothing.
using Ask = std::function<void(const std::function<void(bool)>& answer)>;
bool runUntil(const Ask& ask, int limitMs)
{
  struct State {
    QEventLoop loop;
    bool reached = false;
    bool asking = false;
    bool over = false;
  };
  const auto state = std::make_shared<State>();
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [state, &ask] {
    if (state->asking || state->over) return;
    state->asking = true;
    ask([state](bool done) {
      state->asking = false;
      if (!done || state->over) return;
      state->reached = true;
      state->loop.quit();
    });
  });
  QTimer::singleShot(limitMs, &state->loop, &QEventLoop::quit);
  poll.start(cStorePollMs);
  state->loop.exec();
  state->over = true;
  return state->reached;
}

// Asks the store whether the entry of `object` holds the text the object
// publishes now: the answer the find of another process would get.
void askStoreHolds(service::KeyValueService& store, const application::dm::DistributedDO_Base& object,
                   const std::function<void(bool)>& answer)
{
  const std::string text = object.asJsonString();
  store.get(
      store.home() + "/" + object.getIdentity(),
      [answer, text](const service::KeyValueService::Fields& fields) {
        const auto value = fields.find(application::service::cValue);
        answer(value != fields.end() && value->second == text);
      },
      [answer](hx::ErrorID) { answer(false); });
}

// A log-on time given in ms since 1970.
application::dm::DateTime logonAt(long long ms)
{
  return application::dm::DateTime(hx::time::DateTime(ms / 1000, static_cast<std::uint32_t>(ms % 1000)));
}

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

// The chat mode keeps its objects on a queue thread of its own, with no
// event loop on the main thread.
int chatMain(unsigned short port, const std::string& name, const std::string& sender)
{
  sl::testing::QueueThread owner("publisher");
  SmartPtr<service::testing::FakeNetwork> network;
  SmartPtr<service::middleware::RpcEndpointOverTransportLayer> endpoint;
  std::unique_ptr<service::ServiceRepository> registry;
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
    network->setConnected(true);
  });
  const int status = runChat(owner, *registry, name, sender);
  owner.run([&] {
    registry.reset();
    endpoint.reset();
    network.reset();
  });
  return status;
}

}  // namespace

int main(int argc, char** argv)
{
  if (argc < 2) return 2;
  const unsigned short port = static_cast<unsigned short>(std::stoi(argv[1]));
  const bool asUser = argc > 2 && std::string(argv[2]) == "user";
  const bool asSupporter = argc > 3 && std::string(argv[2]) == "supporter";
  hx::time::LayerTimer::GetDynamicSingletonPtr(16u);
  if (argc > 4 && std::string(argv[2]) == "chat") return chatMain(port, argv[3], argv[4]);
  hx::TiremCoreApplication app("distributed_publisher");

  SmartPtr<service::testing::FakeNetwork> network(new service::testing::FakeNetwork);
  boost::scoped_ptr<service::middleware::JSON_ChannelFactory> factory(
      new service::middleware::LocalConnectionFactory(sl::Url("127.0.0.1", port), network));
  SmartPtr<service::middleware::RpcEndpointOverTransportLayer> endpoint(
      new service::middleware::RpcEndpointOverTransportLayer(network, factory, 15000));
  auto registry = std::make_unique<service::ServiceRepository>();
  registry->registerType<PublisherOs>();
  const SmartPtr<service::middleware::RpcEndpoint> given(endpoint.get());
  registry->registerType<service::RpcServiceImpl>(
      [given](service::Service* made) { service::RpcServiceImpl::configure(made, given, 15000); });
  registry->registerType<service::KeyValueService>();
  SmartPtr<service::RpcService> rpc = registry->instance<service::RpcService>();
  SmartPtr<service::KeyValueService> store = registry->instance<service::KeyValueService>();
  auto repository = std::make_unique<application::service::DistributedDO_Repository>(nullptr, registry.get());
  repository->creator().registerType<PrintingSession>();
  repository->creator().registerType<PrintingUser>();
  repository->creator().registerType<application::testing::SupporterKind>();
  network->setConnected(true);

  SmartPtr<PrintingSession> session;
  SmartPtr<PrintingUser> user;
  SmartPtr<application::testing::SupporterKind> supporter;
  // Published once the RPC service has its name and the entry is written.
  const bool published = runUntil(
      [&](const std::function<void(bool)>& answer) {
        if (!session && !user && !supporter && rpc->isConnected()) {
          if (asSupporter) {
            supporter = repository->create<application::testing::SupporterKind>(
                application::dm::ComputerIdentity("publisher-pc"));
            supporter->logonTime(logonAt(std::stoll(argv[3])));
          } else if (asUser)
            user = repository->create<PrintingUser>(application::dm::ComputerIdentity("publisher-pc"));
          else
            session = repository->create<PrintingSession>(std::string("from-child"));
        }
        application::dm::DistributedDO_Base* made =
            session ? static_cast<application::dm::DistributedDO_Base*>(session.get())
            : user  ? static_cast<application::dm::DistributedDO_Base*>(user.get())
                    : supporter.get();
        if (!made || (made->syncState() & application::dm::DistributedDO_Base::ENTRY_ALIVE) == 0 ||
            made->getAddr().empty())
          return answer(false);
        askStoreHolds(*store, *made, answer);
      },
      cPublishWaitMs);
  if (!published) {
    std::cout << "not-published" << std::endl;
    return 1;
  }
  std::cout << "published "
            << (session ? session->getAddr() : user ? user->getAddr() : supporter->getAddr()) << std::endl;

  const hx::ErrorID ended = [&] {
    InputWatch input(app, [&](const std::string& line) {
      if (!supporter || line.rfind("logon ", 0) != 0) return;
      supporter->logonTime(logonAt(std::stoll(line.substr(6))));
      const bool stored = runUntil(
          [&](const std::function<void(bool)>& answer) { askStoreHolds(*store, *supporter, answer); }, cPublishWaitMs);
      std::cout << line << (stored ? " stored" : " not-stored") << std::endl;
    });
    return app.exec();
  }();
  if (ended == hx::hx_Quit && user) {
    // aboutToQuit has marked the user; its text goes out like any change.
    const bool stored = runUntil(
        [&](const std::function<void(bool)>& answer) { askStoreHolds(*store, *user, answer); }, cQuitMarkWaitMs);
    std::cout << "stopped quit-mark " << (stored ? "stored" : "not-stored") << std::endl;
  } else {
    std::cout << "stopped" << std::endl;
  }
  session.reset();
  user.reset();
  supporter.reset();
  repository.reset();
  store.reset();
  rpc.reset();
  registry.reset();
  endpoint.reset();
  network.reset();
  return 0;
}
