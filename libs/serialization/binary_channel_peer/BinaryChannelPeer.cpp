// binary_channel_peer: a small program of the serialization library's tests
// and benchmarks that plays the far end of a binary channel in a process of
// its own. It hosts an RPC server with a probe object (support/PeerObjects.h)
// at the path "probe" and an applier of configurations
// (support/PersistentObjects.h) at "applier", joins every channel it opens to
// that server through a URP hub, and listens or connects with one of the
// channel factory's stacks.
//
//   binary_channel_peer [options] listen STACK
//   binary_channel_peer [options] connect STACK HOST:PORT
//
// STACK: "plain" (compressing, version 1), "uncompressed" (version 0),
// "token" (plain over the session-token check), "socks" (plain through a
// SOCKS5 server at HOST:PORT to --target), "socks-token" (both). Options:
//   --name NAME        the server's name (default "peer")
//   --root             a root server
//   --pings            the server pings its channels
//   --port N           listen on 127.0.0.1:N (default: a free port)
//   --target HOST:PORT the destination asked of the SOCKS5 server
//   --user NAME        the SOCKS5 user name (with a password)
//   --answer-to PATH   the probe sends every call back to PATH
//   --log-level N      log lines up to level N on standard output (default 2)
// Secrets never stand on the command line: a stack with a session token or
// a SOCKS5 login reads them from standard input first, one line each, the
// SOCKS5 password (when --user is given) before the token.
//
// Lines on standard output (one write each, so log lines never split them):
//   "listening PORT", "listen-error CODE", "accepted ID", "connected ID",
//   "connect-error CODE",
//   "route ID STATE NAME" (the server's route events, STATE as a number),
//   "root ADDRESS" (each change of the default root, "-" for none),
//   "closed ID CODE" (a channel's stack closed, with its first reason),
//   "call LINE" (a probe call, as PeerProbe keeps it),
//   "applied CODE PATH" (a configuration applied by "applier", "-" for no
//   object), "published PATH ROOT COUNT" (a Stored object published),
//   "inbox CODE" (the inbox proxy's subscription answer), "bye" at the end.
//
// After the secrets, standard input carries commands, one a line, each run
// on the server's thread and answered with one line (unknown ones with
// "unknown LINE"):
//   "add NAME"            a probe registered as NAME        -> "added NAME 1|0"
//   "rename OLD NEW"      the object OLD renamed to NEW     -> "renamed OLD NEW 1|0"
//   "remove NAME"         the object NAME removed           -> "removed NAME 1|0"
//   "introspection"       -> "introspection ACTIVE ENTRIES TIMER" (the
//                         introspection server's state: 1|0, the number of
//                         top-level entries of its tree, 1|0 for a running
//                         refresh timer)
//   "meter NAME LEVEL"    a Meter home at NAME              -> "meter NAME"
//   "announce NAME LEVEL" the home announces a level        -> "announced NAME LEVEL"
//   "inbox PATH"          an Inbox proxy subscribed by path -> "inbox-path PATH"
//   "pass NAME"           a weak reference to NAME handed to the inbox
//                         proxy's home                      -> "passed NAME PATH"
//   "channel ID"          -> "channel ID STATE" (the server's state of the
//                         channel, a number as in the route lines)
//   "object PATH"         -> "object PATH BEHAVIOUR STATE SUBSCRIBERS ERROR"
//                         or "object PATH absent"
// It ends when standard input ends or says "quit", or when its parent dies.
#include "log/FullLog.h"
#include "presentation/RPC_Server.h"
#include "presentation/IntrospectorRMI.h"
#include "presentation/NameResolution.h"
#include "support/InboxObjects.h"
#include "support/MeterObjects.h"
#include "support/PeerObjects.h"
#include "support/PersistentObjects.h"
#include "support/PeerProgram.h"
#include "support/RpcServerTesting.h"
#include "support/ThreadSupport.h"
#include "support/TransportTesting.h"
#include "threading/ReaderWriterHolds.h"
#include "time/LayerTimer.h"
#include "transport/Channels/SourceSink2TransportLayerAdapter.h"
#include "transport/SourceSinkChannelFactory.h"
#include "transport/UrpHub.h"
#include "transport/Url.h"

#include <boost/bind/bind.hpp>


#include <exception>
#include <cstdio>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

namespace {

using sl::SourceSinkChannelFactory;
using Channel = SourceSinkChannelFactory::Adapter;

void say(const std::string& line) { sl::testing::sayLine(line); }

std::string nameOf(hx::ErrorID code)
{
  std::ostringstream text;
  text << code;
  return text.str();
}

void onRoute(int channel, const std::string& name, sl::ConnectorState state)
{
  say("route " + std::to_string(channel) + " " + std::to_string(static_cast<int>(state)) + " " + name);
}

void onChannelClosed(sl::SourceSinkConnector* channel)
{
  say("closed " + std::to_string(channel->getId()) + " " + nameOf(channel->mCloseError));
}

struct Options {
  std::string name = "peer";
  bool root = false;
  bool pings = false;
  unsigned port = 0;
  std::string mode;
  std::string stack;
  std::string address;  // connect: HOST:PORT
  std::string target;   // socks: HOST:PORT
  std::string user;
  std::string answerTo;
  int logLevel = hx::LogWarning;
};

std::optional<sl::Url> urlOf(const std::string& hostAndPort)
{
  const std::size_t colon = hostAndPort.rfind(':');
  if (colon == std::string::npos || colon == 0) return std::nullopt;
  const std::string port = hostAndPort.substr(colon + 1);
  if (port.empty() || port.find_first_not_of("0123456789") != std::string::npos || port.size() > 5)
    return std::nullopt;
  return sl::Url(hostAndPort.substr(0, colon), static_cast<unsigned>(std::stoul(port)));
}

std::optional<Options> parse(int argc, char** argv)
{
  Options o;
  std::vector<std::string> words;
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    const bool hasValue = i + 1 < argc;
    if (word == "--root") {
      o.root = true;
    } else if (word == "--pings") {
      o.pings = true;
    } else if (word == "--name" && hasValue) {
      o.name = argv[++i];
    } else if (word == "--port" && hasValue) {
      o.port = static_cast<unsigned>(std::stoul(argv[++i]));
    } else if (word == "--target" && hasValue) {
      o.target = argv[++i];
    } else if (word == "--user" && hasValue) {
      o.user = argv[++i];
    } else if (word == "--answer-to" && hasValue) {
      o.answerTo = argv[++i];
    } else if (word == "--log-level" && hasValue) {
      o.logLevel = std::stoi(argv[++i]);
    } else if (word.rfind("--", 0) == 0) {
      return std::nullopt;
    } else {
      words.push_back(word);
    }
  }
  if (words.size() < 2) return std::nullopt;
  o.mode = words[0];
  o.stack = words[1];
  if (o.mode == "connect") {
    if (words.size() != 3) return std::nullopt;
    o.address = words[2];
  } else if (o.mode != "listen" || words.size() != 2) {
    return std::nullopt;
  }
  return o;
}

bool readSecret(std::string* secret)
{
  if (!std::getline(std::cin, *secret)) return false;
  if (!secret->empty() && secret->back() == '\r') secret->pop_back();
  return true;
}

// The builder the stack name stands for, with its secrets bound; empty for
// an unknown name or missing input.
SourceSinkChannelFactory::StackBuilder builderFor(const Options& o)
{
  using namespace boost::placeholders;
  const bool socks = o.stack == "socks" || o.stack == "socks-token";
  const bool token = o.stack == "token" || o.stack == "socks-token";
  std::string password;
  std::string sessionToken;
  if (socks && !o.user.empty() && !readSecret(&password)) return {};
  if (token && !readSecret(&sessionToken)) return {};
  std::optional<sl::Url> target;
  if (socks) {
    target = urlOf(o.target);
    if (!target) return {};
  }
  if (o.stack == "plain") return &SourceSinkChannelFactory::createTcpIpStack;
  if (o.stack == "uncompressed") return &SourceSinkChannelFactory::createTcpIpStackwoCompression;
  if (o.stack == "token") return boost::bind(&SourceSinkChannelFactory::createTcpIpStackWithSessionToken, _1, _2, sessionToken);
  if (o.stack == "socks")
    return boost::bind(&SourceSinkChannelFactory::createTcpIpStackOverSocks5, _1, _2, *target, o.user, password);
  if (o.stack == "socks-token")
    return boost::bind(&SourceSinkChannelFactory::createTcpIpStackOverSocks5WithSessionToken, _1, _2, *target, o.user,
                       password, sessionToken);
  return {};
}

void onRootChanged(const sl::NameResolution* naming)
{
  const std::string root = naming != nullptr ? naming->getRootRpcServerNetworkAddress() : std::string();
  say("root " + (root.empty() ? std::string("-") : root));
}

std::string flag(bool value)
{
  return value ? "1" : "0";
}

// The roles the peer creates by name: relays and homes of the test
// services, and the persistent objects a configuration names.
SmartPtr<sl::TypeRepository> peerTypes()
{
  SmartPtr<sl::TypeRepository> types = sl::testing::meterTypes();
  sl::testing::addInboxTypes(*types);
  types->SetType(sl::testing::Stored::getStaticTypeInfo());
  return types;
}

// The server, the hub and the factory, each on the thread it belongs to.
class Peer {
public:
  explicit Peer(const Options& o) : mServer(o.name, o.root, o.pings, peerTypes())
  {
    mServer->getOnChangedRouteEvent().connect(&onRoute);
    mServer->getNameResolution()->getRootChangedSignal().connect(&onRootChanged);
    sl::testing::Stored::publicationHook() = [](const sl::testing::Stored& stored, int count) {
      say("published " + stored.getUrpPath() + " " + stored.getRootServerAddress() + " " + std::to_string(count));
    };
    hx::testsupport::runOn(mServer.thread(), [&] {
      mProbe = new sl::testing::PeerProbe(std::string("probe"));
      mProbe->setAnswerPath(o.answerTo);
      mProbe->setHook([](const std::string& line) { say("call " + line); });
      mServer->assignObject(mProbe.get());
      mApplier = new sl::testing::Applier(std::string("applier"));
      mApplier->setHook([](hx::ErrorID error, sl::IPersistable* made) {
        say("applied " + std::to_string(static_cast<int>(error)) + " " + (made != nullptr ? made->getUrpPath() : "-"));
      });
      mServer->assignObject(mApplier.get());
    });
    mOwner.run([this] {
      mFactory = new SourceSinkChannelFactory;
      mHub = std::make_unique<sl::UrpHub>(*mServer.get());
    });
  }
  ~Peer()
  {
    mOwner.run([this] {
      mHub->exit();
      mHub.reset();
    });
    mOwner.run([this] { mFactory.reset(); });
    hx::testsupport::runOn(mServer.thread(), [this] {
      if (mApplier->mMade) mApplier->mMade->resetAutoLifeCyclePointer();
      mApplier->mMade.reset();
      mApplier.reset();
      mProbe.reset();
      mInbox.reset();
      mObjects.clear();
    });
    mServer->getNameResolution()->getRootChangedSignal().disconnect_all();
    mServer->getOnChangedRouteEvent().disconnect_all();
    mServer.destroy();
    sl::testing::Stored::publicationHook() = nullptr;
  }

  void listen(unsigned port, const SourceSinkChannelFactory::StackBuilder& builder)
  {
    mOwner.run([this, port, builder] {
      mFactory->listen(
          sl::Url(std::string("127.0.0.1"), port), builder, [this](const Channel& c) { opened("accepted", c); },
          [](const sl::Url& bound) { say("listening " + std::to_string(bound.getPortAsInt())); },
          [](hx::ErrorID e) { say("listen-error " + nameOf(e)); });
    });
  }
  void connect(const sl::Url& url, const SourceSinkChannelFactory::StackBuilder& builder)
  {
    mFactory->connect(
        url, builder, [this](const Channel& c) { opened("connected", c); },
        [](hx::ErrorID e) { say("connect-error " + nameOf(e)); });
  }

  // Runs one command line on the server's thread; its answer line.
  std::string command(const std::string& line)
  {
    std::string answer = "unknown " + line;
    hx::testsupport::runOn(mServer.thread(), [&] {
      const std::vector<std::string> w = sl::testing::commandWords(line);
      try {
        if (!w.empty()) answer = run(w, line);
      } catch (const std::exception&) {
        // A number that is none: the command is not one of ours.
      }
    });
    return answer;
  }

private:
  // On the network thread: the channel is announced, then joined on the
  // hub's thread (a channel closed by then leaves the hub at once).
  void opened(const char* how, const Channel& channel)
  {
    say(std::string(how) + " " + std::to_string(channel->getId()));
    channel->mClosedEvent.connect(&onChannelClosed);
    SmartPtr<sl::SourceSinkConnector> joined(channel.get());
    mOwner.thread().post(hx::testsupport::makeCall([this, joined] { mHub->add(joined); }));
  }

  std::string run(const std::vector<std::string>& w, const std::string& line)
  {
    const std::string& verb = w[0];
    if (verb == "add" && w.size() == 2) {
      SmartPtr<sl::testing::PeerProbe> made(new sl::testing::PeerProbe(w[1]));
      const bool added = mServer->assignObject(made.get());
      if (added) mObjects[w[1]] = made.get();
      return "added " + w[1] + " " + flag(added);
    }
    if (verb == "rename" && w.size() == 3) {
      auto found = mObjects.find(w[1]);
      const bool renamed = found != mObjects.end() && found->second->setUrpPath(w[2]);
      if (renamed) {
        mObjects[w[2]] = found->second;
        mObjects.erase(found);
      }
      return "renamed " + w[1] + " " + w[2] + " " + flag(renamed);
    }
    if (verb == "remove" && w.size() == 2) {
      const bool removed = mServer->removeObject(w[1]);
      mObjects.erase(w[1]);
      return "removed " + w[1] + " " + flag(removed);
    }
    if (verb == "introspection" && w.size() == 1) {
      sl::presentation::IntrospectorServer* intro = mServer->getIntrospector();
      hx::threading::ReadHold hold(*intro);
      return "introspection " + flag(intro->mActive) + " " + std::to_string(intro->mObjectRepository.mChilds.size()) +
             " " + flag(intro->mRefreshTimer != hx::time::LayerTimer::INVALID_HANDLE);
    }
    if (verb == "meter" && w.size() == 3) {
      SmartPtr<sl::testing::MeterServer> home(new sl::testing::MeterServer(w[1]));
      home->setWorkBehaviour(sl::IS_SERVER);
      home->mLevel = std::stoi(w[2]);
      if (!mServer->assignObject(home.get())) return "meter-error " + w[1];
      mObjects[w[1]] = home.get();
      return "meter " + w[1];
    }
    if (verb == "announce" && w.size() == 3) {
      auto* home = meterAt(w[1]);
      if (home == nullptr) return "unknown " + line;
      home->announce(std::stoi(w[2]));
      return "announced " + w[1] + " " + w[2];
    }
    if (verb == "inbox" && w.size() == 2) {
      mInbox = new sl::testing::InboxProxy(std::string("inbox"));
      mInbox->setWorkBehaviour(static_cast<sl::BehaviourTraitsConstants>(sl::IS_PROXY | sl::IS_CLIENT));
      mInbox->setAnsweredHook([](hx::ErrorID error) { say("inbox " + std::to_string(static_cast<int>(error))); });
      mServer->assignObject(mInbox.get());
      mInbox->subscribe(w[1], sl::LifeCycleCfg());
      return "inbox-path " + mInbox->getUrpPath();
    }
    if (verb == "pass" && w.size() == 2) {
      auto* home = meterAt(w[1]);
      if (home == nullptr || !mInbox) return "unknown " + line;
      const SmartPtr<sl::presentation::WeakReferenceData> reference = home->createWeakReference();
      mInbox->TakeReferenceRequest(reference);
      return "passed " + w[1] + " " + reference->mResourcePath;
    }
    if (verb == "channel" && w.size() == 2) {
      const int id = std::stoi(w[1]);
      return "channel " + w[1] + " " + std::to_string(static_cast<int>(mServer->channelState(id)));
    }
    if (verb == "object" && w.size() == 2) {
      hx::smart_ptr::HoldAlive hold;
      sl::IExternizable* found = mServer->getIExternizableInstance(hold, w[1]);
      if (found == nullptr) return "object " + w[1] + " absent";
      return "object " + w[1] + " " + std::to_string(static_cast<int>(found->getWorkBehaviour())) + " " +
             std::to_string(found->getSubscribtionState()) + " " + std::to_string(found->getNumberSubscribers()) + " " +
             std::to_string(static_cast<int>(found->getSubscribtionError()));
    }
    return "unknown " + line;
  }
  sl::testing::MeterServer* meterAt(const std::string& name)
  {
    auto found = mObjects.find(name);
    return found == mObjects.end() ? nullptr : dynamic_cast<sl::testing::MeterServer*>(found->second.get());
  }

  sl::testing::ServerOnThread mServer;
  SmartPtr<sl::testing::PeerProbe> mProbe;
  SmartPtr<sl::testing::Applier> mApplier;
  SmartPtr<sl::testing::InboxProxy> mInbox;
  std::map<std::string, SmartPtr<sl::IExternizable>> mObjects;
  sl::testing::QueueThread mOwner{"peer owner"};
  SmartPtr<SourceSinkChannelFactory> mFactory;
  std::unique_ptr<sl::UrpHub> mHub;
};

}  // namespace

int main(int argc, char** argv)
{
  if (!sl::testing::endWithParent()) return 1;

  const std::optional<Options> options = parse(argc, argv);
  if (!options) {
    std::fprintf(stderr, "usage: binary_channel_peer [options] listen STACK | connect STACK HOST:PORT\n");
    return 2;
  }
  const SourceSinkChannelFactory::StackBuilder builder = builderFor(*options);
  if (builder.empty()) {
    std::fprintf(stderr, "binary_channel_peer: unknown stack, bad target or missing secret\n");
    return 2;
  }
  std::optional<sl::Url> address;
  if (options->mode == "connect") {
    address = urlOf(options->address);
    if (!address) {
      std::fprintf(stderr, "binary_channel_peer: HOST:PORT expected\n");
      return 2;
    }
  }
  hx::FullLog::init(hx::LogToConsole, options->logLevel, "");
  {
    Peer peer(*options);
    if (options->mode == "listen")
      peer.listen(options->port, builder);
    else
      peer.connect(*address, builder);
    sl::testing::serveCommands([&peer](const std::string& line) { return peer.command(line); });
  }
  say("bye");
  hx::FullLog::LogExit();
  return 0;
}
