// ipc_peer: a small program of the service layer's tests and benchmarks that
// plays one process of the program in the IPC between its processes.
//
//   ipc_peer server [--privilege N] [--no-publish] [--answer ok|mute|error]
//     runs an IPC server service, publishing (unless told not to) under the
//     key of privilege N (default STARTED_BY_USER_AS_INTERACTIVE). It serves
//     "SupportGuestUI::restoreUI" and "SupportGuestUI::enterConnectID"
//     (answered "[]", or never with "mute", or with the error
//     sl_ObjectIsFinishing with "error"), "Peer::subscribeState" / "Peer::unsubscribeState"
//     (one text, the subscriber's key) over a subscriber list, and
//     "Peer::echo" (answers its parameters). Every handled call is logged
//     as "call <method> <params>". It prints "published-at-listen <value>"
//     (the settings value right after listen) and "listening <url>" once
//     the port is open. Commands on standard input: "broadcast <text>",
//     "fail", "subscribers", "quit" (prints "shutdown <value>" with the
//     settings value after the shutdown).
//   ipc_peer client N [--as-user NAME] [--url URL]
//     as user NAME when given (the program must run as root then), either
//     through an IPC client service connected to privilege N (prints
//     "connected" or "not-connected"), or, with --url, one connection
//     attempt to URL with the token it can read for privilege N (prints
//     "token found|none", then "channel" or "failed <code>"). Commands:
//     "call <method> <params>" (prints "result <method> <text>" or
//     "error <method> <code>"), "subscribe <key>" (prints every "answer
//     <key> <text>" and "ended <key> <code>"), "quit".
//
// Both set the application and organisation names the tests use, so that
// the keys and the settings file are the same in every process; the last
// two words "--names ORGANISATION APPLICATION" give other ones.
#include "delegate/FunctorBox.h"
#include "middleware/common/RpcEndpointOverTransportLayer.h"
#include "middleware/ipc/IPC_ClientFactory.h"
#include "middleware/ipc/IPC_ClientService.h"
#include "middleware/ipc/IPC_ServerService.h"
#include "middleware/ipc/IPC_Subscribers.h"
#include "middleware/ipc/IpcNames.h"
#include "presentation/ArgCoder.h"
#include "threading/ThreadObj.h"
#include "time/LayerTimer.h"
#include "transport/Channels/JSON2TransportLayerAdapter.h"
// Qt last: its keyword macros would rename the signals' emit.
#include "io/SettingsPersister.h"

#include <QCoreApplication>

#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <cstdio>
#include <functional>
#include <future>
#include <iostream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

namespace {

using service::middleware::Addr;

constexpr auto cWaitLimit = std::chrono::seconds(10);

std::mutex gOutputLock;

void say(const std::string& line)
{
  std::lock_guard<std::mutex> hold(gOutputLock);
  std::cout << line << std::endl;
}

std::string nameOf(hx::ErrorID code)
{
  std::ostringstream text;
  text << code;
  return text.str();
}

// The thread on which the services live, with a queue.
class Owner {
public:
  Owner() : mThread("ipc peer", false, true) { mThread.Start(); }
  ~Owner() { mThread.FinishThread(); }
  void run(const std::function<void()>& fn)
  {
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> ran = done->get_future();
    mThread.post(SmartPtr<hx::delegate::Foo_w_ArgsBase>(hx::delegate::wrap([fn, done] {
      fn();
      done->set_value();
    })));
    ran.wait();
  }
  template <class F>
  auto get(F fn) -> decltype(fn())
  {
    decltype(fn()) value{};
    run([&] { value = fn(); });
    return value;
  }

private:
  hx::threading::ThreadObj mThread;
};

// The next line of standard input, or false at its end; `idle` runs
// whenever no line has come for a while.
bool nextLine(std::string* line, const std::function<void()>& idle)
{
  for (;;) {
    pollfd input{STDIN_FILENO, POLLIN, 0};
    const int ready = ::poll(&input, 1, 10);
    if (ready > 0) return static_cast<bool>(std::getline(std::cin, *line));
    idle();
  }
}

// The server's list, used on the owner thread only.
service::IPC_Subscribers* gSubscribers = nullptr;

void onSubscribe(const std::string&, const std::string& subscriber, const sl::ResultCallback& onResult,
                 const sl::ErrorCallback& onError)
{
  say("call Peer::subscribeState " + subscriber);
  gSubscribers->subscribe(service::IPC_Subscriber(subscriber, onResult, onError), sl::Args(std::string("current")));
}

void onUnsubscribe(const std::string&, const std::string& subscriber, const sl::ResultCallback& onResult,
                   const sl::ErrorCallback& onError)
{
  say("call Peer::unsubscribeState " + subscriber);
  gSubscribers->unsubscribe(subscriber, onResult, onError);
}

std::string publishedValue(const std::string& key)
{
  return SettingsPersister::readUserSettingsInRegistry()->valueAsString(key, "<none>");
}

enum class Answer { Ok, Mute, Error };

int runServer(norvale::PrivilegeOfProcess privilege, bool publish, Answer answer)
{
  Owner owner;
  SmartPtr<service::IPC_ServerService> server;
  std::unique_ptr<service::IPC_Subscribers> subscribers;
  const std::string key = service::endpointNameFrom(privilege);
  owner.run([&] {
    server = new service::IPC_ServerService;
    server->onCreationDone();
    subscribers = std::make_unique<service::IPC_Subscribers>(server);
    service::middleware::RpcReceiver& receiver = *server->rcv();
    for (const char* method : {"SupportGuestUI::restoreUI", "SupportGuestUI::enterConnectID"}) {
      const std::string name = method;
      receiver.registerHandler(name, [name, answer](const std::string&, const std::string& params,
                                                    const service::middleware::RpcReceiver::ResultCallback& onResult,
                                                    const service::middleware::RpcReceiver::ErrorCallback& onError) {
        say("call " + name + " " + params);
        if (answer == Answer::Ok) onResult("[]");
        if (answer == Answer::Error) onError(hx::sl_ObjectIsFinishing);
      });
    }
    receiver.registerHandler("Peer::echo", [](const std::string&, const std::string& params,
                                               const service::middleware::RpcReceiver::ResultCallback& onResult,
                                               const service::middleware::RpcReceiver::ErrorCallback&) {
      onResult(params);
    });
    gSubscribers = subscribers.get();
    receiver.registerReceiver("Peer::subscribeState", hx::delegate::bind(&onSubscribe));
    receiver.registerReceiver("Peer::unsubscribeState", hx::delegate::bind(&onUnsubscribe));
    server->listen([key] { return key; }, publish);
    say("published-at-listen " + publishedValue(key));
  });
  bool announced = false;
  const auto announce = [&] {
    if (announced) return;
    const sl::Url url = owner.get([&] { return server->listenAddr(); });
    if (url.getPortAsInt() <= 0) return;
    announced = true;
    say("listening " + url.toString());
  };
  std::string line;
  while (nextLine(&line, announce)) {
    if (line.rfind("broadcast ", 0) == 0) {
      const std::string text = line.substr(10);
      owner.run([&] { subscribers->broadcastSuccess(sl::Args(text)); });
      say("broadcast-done " + std::to_string(owner.get([&] { return subscribers->size(); })));
    } else if (line == "fail") {
      owner.run([&] { subscribers->broadcastFailure(hx::sl_ObjectIsFinishing); });
      say("fail-done " + std::to_string(owner.get([&] { return subscribers->size(); })));
    } else if (line == "subscribers") {
      say("subscribers " + std::to_string(owner.get([&] { return subscribers->size(); })));
    } else if (line == "quit") {
      break;
    }
  }
  owner.run([&] {
    gSubscribers = nullptr;
    subscribers.reset();
    server->onShutdownBegin();
    server.reset();
  });
  say("shutdown " + publishedValue(key));
  return 0;
}

// Prints the outcome of one call or every answer of a subscription.
void callFrom(Owner& owner, const std::function<void(const Addr&, const std::string&, const sl::ResultCallback&,
                                                     const sl::ErrorCallback&)>& send,
              const std::string& what, const std::string& method, const std::string& params)
{
  const std::string ok = what == "call" ? "result " : "answer ";
  const std::string failed = what == "call" ? "error " : "ended ";
  const std::string tag = what == "call" ? method : params;
  owner.run([&] {
    send(Addr(method), what == "call" ? params : "[\"" + params + "\"]",
         [ok, tag](const std::string& text) { say(ok + tag + " " + text); },
         [failed, tag](hx::ErrorID code) { say(failed + tag + " " + nameOf(code)); });
  });
}

int runClient(norvale::PrivilegeOfProcess privilege, const std::string& url)
{
  Owner owner;
  SmartPtr<service::IPC_ClientService> client;
  if (!url.empty()) {
    const std::string key = service::endpointNameFrom(privilege);
    const std::string token =
        SettingsPersister::readUserSettingsInRegistry()->valueAsString(service::tokenKeyOf(key), std::string());
    say(std::string("token ") + (token.empty() ? "none" : "found"));
    std::unique_ptr<service::IPC_ClientFactory> factory;
    std::promise<void> done;
    owner.run([&] {
      factory = std::make_unique<service::IPC_ClientFactory>(sl::Url(url), token);
      (*factory)([&done](const SmartPtr<sl::JSON2TransportLayerAdapter>& channel) {
        say("channel");
        channel->close(hx::sl_DisconnectByUser);
        done.set_value();
      },
                 [&done](hx::ErrorID code) {
                   say("failed " + nameOf(code));
                   done.set_value();
                 });
    });
    done.get_future().wait_for(cWaitLimit);
    owner.run([&] { factory.reset(); });
    return 0;
  }
  owner.run([&] {
    client = new service::IPC_ClientService;
    client->setRetryPeriodMs(100);
    client->onCreationDone();
    client->connect(privilege);
  });
  const auto until = std::chrono::steady_clock::now() + cWaitLimit;
  while (!owner.get([&] { return client->isConnected(privilege); }) && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  say(owner.get([&] { return client->isConnected(privilege); }) ? "connected" : "not-connected");
  const auto send = [&](bool subscription) {
    return [&client, privilege, subscription](const Addr& addr, const std::string& params,
                                              const sl::ResultCallback& onResult, const sl::ErrorCallback& onError) {
      if (subscription)
        client->res(privilege, addr, params, onResult, onError);
      else
        client->rpc(privilege, addr, params, onResult, onError);
    };
  };
  std::string line;
  while (nextLine(&line, [] {})) {
    std::istringstream words(line);
    std::string command;
    std::string method;
    words >> command >> method;
    std::string params;
    std::getline(words >> std::ws, params);
    if (command == "call") callFrom(owner, send(false), "call", method, params);
    if (command == "subscribe") callFrom(owner, send(true), "subscribe", "Peer::subscribeState", method);
    if (command == "unsubscribe") callFrom(owner, send(false), "call", "Peer::unsubscribeState", "[\"" + method + "\"]");
    if (command == "quit") break;
  }
  owner.run([&] {
    client->onShutdownBegin();
    client.reset();
  });
  return 0;
}

// Drops root for the named user, for good; false when that is not possible.
bool becomeUser(const std::string& name)
{
  const passwd* user = ::getpwnam(name.c_str());
  if (user == nullptr) return false;
  return ::setgroups(0, nullptr) == 0 && ::setgid(user->pw_gid) == 0 && ::setuid(user->pw_uid) == 0 &&
         ::setuid(0) != 0;
}

}  // namespace

int main(int argc, char** argv)
{
  QCoreApplication::setOrganizationName("norvale ipc test");
  QCoreApplication::setApplicationName("norvale client");
  if (argc < 2) return 2;
  if (argc > 4 && std::string(argv[argc - 3]) == "--names") {
    QCoreApplication::setOrganizationName(QString::fromLocal8Bit(argv[argc - 2]));
    QCoreApplication::setApplicationName(QString::fromLocal8Bit(argv[argc - 1]));
    argc -= 3;
  }
  const std::string mode = argv[1];
  auto privilege = norvale::STARTED_BY_USER_AS_INTERACTIVE;
  bool publish = true;
  Answer answer = Answer::Ok;
  std::string user;
  std::string url;
  int first = 2;
  if (mode == "client" && argc > 2) {
    privilege = static_cast<norvale::PrivilegeOfProcess>(std::stoi(argv[2]));
    first = 3;
  }
  for (int i = first; i < argc; ++i) {
    const std::string word = argv[i];
    if (word == "--privilege" && i + 1 < argc) privilege = static_cast<norvale::PrivilegeOfProcess>(std::stoi(argv[++i]));
    if (word == "--no-publish") publish = false;
    if (word == "--as-user" && i + 1 < argc) user = argv[++i];
    if (word == "--url" && i + 1 < argc) url = argv[++i];
    if (word == "--answer" && i + 1 < argc) {
      const std::string how = argv[++i];
      answer = how == "mute" ? Answer::Mute : how == "error" ? Answer::Error : Answer::Ok;
    }
  }
  if (!user.empty() && !becomeUser(user)) {
    say("cannot-become " + user);
    return 3;
  }
  // The passes of the client service run on the layer timer. The random
  // source is seeded, as the program's start seeds it, so that servers
  // started at the same time do not all ask for the same port and then try
  // the same ports after it.
  hx::time::LayerTimer::GetDynamicSingletonPtr(16u);
  std::srand(static_cast<unsigned>(::getpid()) ^ static_cast<unsigned>(std::time(nullptr)));
  return mode == "server" ? runServer(privilege, publish, answer) : mode == "client" ? runClient(privilege, url) : 2;
}
