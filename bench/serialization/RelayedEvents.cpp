// Events per second from a home object on B to its proxy on A: through the
// relay that a root R creates between them (A and B both hang on R, the
// proxy subscribed through a weak reference), against the same proxy
// subscribed to the home over a direct A-B channel. Servers deliver on the
// sending thread, so one event is one pass down the chain; the ratio of the
// two rates is the relay's cost.
#include "presentation/IExternizable.h"
#include "presentation/RPC_Server.h"
#include "presentation/TypeRepository.h"
#include "presentation/WeakReferenceData.h"
#include "transport/SourceSinkConnector.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>
#include <string>

namespace {

class GaugeRMI : public sl::IExternizable {
  SL_EXTERNIZABLE_CLASS(GaugeRMI)

public:
  using SlBaseClass = sl::IExternizable;
  using sl::IExternizable::IExternizable;
  GaugeRMI() = default;
  static void reflectClass(sl::ClassRecipe<GaugeRMI>& recipe)
  {
    recipe.method("OnValueEvent", sl::METHOD_EVENT, &GaugeRMI::OnValueEvent);
    recipe.property("mValue", &GaugeRMI::mValue);
  }
  void announce(int value) { remoteInvoke(sl::AddressLabel(), &GaugeRMI::OnValueEvent, value); }
  // A relay passes each event on to its own subscribers.
  void OnValueEvent(int value)
  {
    mValue = value;
    ++mEvents;
    if (getNumberSubscribers() != 0) announce(value);
  }
  int mValue = 0;
  long mEvents = 0;
};

class GaugeServer : public GaugeRMI {
  SL_EXTERNIZABLE_CLASS(GaugeServer)
  SL_CREATABLE_CLASS(GaugeServer)

public:
  using SlBaseClass = GaugeRMI;
  using GaugeRMI::GaugeRMI;
  GaugeServer() = default;
  static void reflectClass(sl::ClassRecipe<GaugeServer>& recipe) { recipe.behaviour(sl::IS_SERVER); }
};

class GaugeProxy : public GaugeRMI {
  SL_EXTERNIZABLE_CLASS(GaugeProxy)
  SL_CREATABLE_CLASS(GaugeProxy)

public:
  using SlBaseClass = GaugeRMI;
  using GaugeRMI::GaugeRMI;
  GaugeProxy() = default;
  static void reflectClass(sl::ClassRecipe<GaugeProxy>& recipe) { recipe.behaviour(sl::IS_PROXY | sl::IS_CLIENT); }
};

struct Server {
  Server(const std::string& name, bool isRoot)
  {
    SmartPtr<sl::TypeRepository> types(new sl::TypeRepository());
    types->SetType(GaugeServer::getStaticTypeInfo(), sl::IS_SERVER);
    types->SetType(GaugeProxy::getStaticTypeInfo(), sl::IS_PROXY);
    server = sl::RPC_Server::Create(name, isRoot, false, false, types,
                                    sl::ChannelAttributes{sl::CB_RPC_SERVER, sl::RPC_Server::cChannelName, {}});
  }
  ~Server() { sl::RPC_Server::Destroy(server); }
  sl::RPC_Server* server;
};

void run(benchmark::State& state, GaugeServer& home, GaugeProxy& proxy)
{
  if ((proxy.getSubscribtionState() & sl::IExternizable::SUBSCRIBED) == 0) {
    state.SkipWithError("the proxy is not subscribed");
    return;
  }
  int value = 0;
  const long before = proxy.mEvents;
  for (auto _ : state) home.announce(++value);
  if (proxy.mEvents - before != value) state.SkipWithError("events were lost");
  state.SetItemsProcessed(state.iterations());
}

void ThroughTheRootsRelay(benchmark::State& state)
{
  Server r("R", true);
  Server a("A", false);
  Server b("B", false);
  sl::SourceSinkConnector::connect(*a.server, *r.server);
  sl::SourceSinkConnector::connect(*b.server, *r.server);
  SmartPtr<GaugeServer> home(new GaugeServer(std::string("gauge")));
  b.server->assignObject(home.get());
  SmartPtr<GaugeProxy> proxy(new GaugeProxy(std::string("p")));
  a.server->assignObject(proxy.get());
  proxy->subscribe(home->createWeakReference(), sl::LifeCycleCfg());
  run(state, *home, *proxy);
}

void DirectlyJoined(benchmark::State& state)
{
  Server a("A", false);
  Server b("B", false);
  sl::SourceSinkConnector::connect(*a.server, *b.server);
  SmartPtr<GaugeServer> home(new GaugeServer(std::string("gauge")));
  b.server->assignObject(home.get());
  SmartPtr<GaugeProxy> proxy(new GaugeProxy(std::string("gauge")));
  a.server->assignObject(proxy.get());
  proxy->subscribe(b.server->getId(), sl::LifeCycleCfg());
  run(state, *home, *proxy);
}

BENCHMARK(ThroughTheRootsRelay);
BENCHMARK(DirectlyJoined);

}  // namespace

BENCHMARK_MAIN();
