// Events per second from a home object on B to its proxy on A: through the
// relay that a root R creates between them (A and B both hang on R, the
// proxy subscribed through a weak reference), against the same proxy
// subscribed to the home over a direct A-B channel. Servers deliver on the
// sending thread, so one event is one pass down the chain; the ratio of the
// two rates is the relay's cost.
#include "presentation/IExternizable.h"
#include "presentation/RPC_Server.h"
#include "presentation/WeakReferenceData.h"
#include "support/MeterObjects.h"
#include "transport/SourceSinkConnector.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using sl::testing::MeterProxy;
using sl::testing::MeterServer;

struct Server {
  Server(const std::string& name, bool isRoot)
      : server(sl::RPC_Server::Create(name, isRoot, false, false, sl::testing::meterTypes(),
                                      sl::ChannelAttributes{sl::CB_RPC_SERVER, sl::RPC_Server::cChannelName, {}}))
  {
  }
  ~Server() { sl::RPC_Server::Destroy(server); }
  sl::RPC_Server* server;
};

void run(benchmark::State& state, MeterServer& home, MeterProxy& proxy)
{
  if ((proxy.getSubscribtionState() & sl::IExternizable::SUBSCRIBED) == 0) {
    state.SkipWithError("the proxy is not subscribed");
    return;
  }
  int value = 0;
  const int before = proxy.mEvents;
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
  SmartPtr<MeterServer> home(new MeterServer(std::string("meter")));
  b.server->assignObject(home.get());
  SmartPtr<MeterProxy> proxy(new MeterProxy(std::string("p")));
  a.server->assignObject(proxy.get());
  proxy->subscribe(home->createWeakReference(), sl::LifeCycleCfg());
  run(state, *home, *proxy);
}

void DirectlyJoined(benchmark::State& state)
{
  Server a("A", false);
  Server b("B", false);
  sl::SourceSinkConnector::connect(*a.server, *b.server);
  SmartPtr<MeterServer> home(new MeterServer(std::string("meter")));
  b.server->assignObject(home.get());
  SmartPtr<MeterProxy> proxy(new MeterProxy(std::string("meter")));
  a.server->assignObject(proxy.get());
  proxy->subscribe(b.server->getId(), sl::LifeCycleCfg());
  run(state, *home, *proxy);
}

BENCHMARK(ThroughTheRootsRelay);
BENCHMARK(DirectlyJoined);

}  // namespace

BENCHMARK_MAIN();
