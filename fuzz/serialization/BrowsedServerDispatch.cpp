// A received package handed to an RPC server that a neighbour browses: its
// introspection server is active, the neighbour subscribes the
// introspection object and the root of the object-info tree (named "tree"
// here), and an object takes configurations as call arguments and applies
// them. Child-list events with arbitrary names and deep trees, period
// requests with any period and configurations with arbitrary names, types
// and behaviours must not crash, leak or leave a refresh interval shorter
// than the period asks for.
#include "DroppingPeer.h"
#include "presentation/IPersistable.h"
#include "presentation/IntrospectorRMI.h"
#include "presentation/SerializableObjectInfo.h"
#include "presentation/SerializableTypeInfo.h"
#include "presentation/TypeRepository.h"
#include "delegate/HoldAlive.h"
#include "support/TimerSupport.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {

class LampServer : public sl::IPersistable {
  SL_EXTERNIZABLE_CLASS(LampServer)
  SL_CREATABLE_CLASS(LampServer)

public:
  using SlBaseClass = sl::IPersistable;
  using sl::IPersistable::IPersistable;
  LampServer() = default;
  static void reflectClass(sl::ClassRecipe<LampServer>& recipe)
  {
    recipe.behaviour(sl::IS_SERVER | sl::IS_CLIENT);
    recipe.property("mLevel", &LampServer::mLevel);
  }
  SmartPtr<sl::ObjectCfg> getConfiguration() const override
  {
    SmartPtr<sl::ObjectCfg> cfg(new sl::ObjectCfg());
    cfg->leach(*this);
    return cfg;
  }
  int mLevel = 0;
};

// Applies every configuration it is sent, then lets the object go again so
// that memory stays bounded across inputs.
class ConfiguratorRMI : public sl::IExternizable {
  SL_EXTERNIZABLE_CLASS(ConfiguratorRMI)

public:
  using SlBaseClass = sl::IExternizable;
  using sl::IExternizable::IExternizable;
  static void reflectClass(sl::ClassRecipe<ConfiguratorRMI>& recipe)
  {
    recipe.method("ApplyRequest", sl::METHOD_REQUEST, &ConfiguratorRMI::ApplyRequest);
  }
  void ApplyRequest(sl::ObjectCfg cfg)
  {
    if (mRpcServer == nullptr) return;
    hx::smart_ptr::HoldAlive hold;
    hx::ErrorID error = hx::NoError;
    sl::IPersistable* made = cfg.apply(mRpcServer.get(), hold, error);
    if (made == nullptr || made == static_cast<sl::IExternizable*>(this)) return;
    const SmartPtr<sl::IPersistable> keep(made);
    mRpcServer->removeObject(made);
    made->resetAutoLifeCyclePointer();
  }
};

SmartPtr<sl::TypeRepository> browsedTypes()
{
  SmartPtr<sl::TypeRepository> types(new sl::TypeRepository());
  types->SetType(std::vector<const sl::TypeInfo*>{
      LampServer::getStaticTypeInfo(), sl::SerializableObjectInfo::getStaticTypeInfo(),
      sl::SerializableTypeInfo::getStaticTypeInfo(), sl::SerializablePropertyInfo::getStaticTypeInfo(),
      sl::SerializableMethodInfo::getStaticTypeInfo(), sl::SerializableSignatureInfo::getStaticTypeInfo(),
      sl::ObjectCfg::getStaticTypeInfo()});
  return types;
}

std::string subscription(const std::string& ref, const char* method, bool clientRoot)
{
  return "<Msg><Cmd ref=\"" + ref + "\" foo=\"" + method + "\"><Val type=\"xs:boolean\" val=\"" +
         (clientRoot ? "true" : "false") + "\"/></Cmd></Msg>";
}

struct World : fuzzing::PeeredServer {
  World() : PeeredServer(browsedTypes())
  {
    intro = server->getIntrospector();
    intro->mObjectRepository.setUrpPath("tree");
    server->assignObject(&intro->mObjectRepository);
    configurator = new ConfiguratorRMI(std::string("cfg"));
    server->assignObject(configurator.get());
    lamp = new LampServer(std::string("lamp"));
    server->assignObject(lamp.get());
    {
      sl::CurrentObjectScope current(lamp.get());
      bulb = new LampServer(std::string("bulb"));
    }
    server->assignObject(bulb.get());
    // The neighbour browses: a client root of the introspection object,
    // and a subscriber of the tree's root.
    deliver(subscription("IntrospectorRMI", "SubscribeRequest", true));
    deliver(subscription("tree", "SubscribeRequest", false));
  }
  // The browser leaves and comes back: the tree is built anew. The tree's
  // subscriber leaves first and subscribes again once it is built: with it
  // there, every entry of the new tree went to it as a message of its own;
  // subscribing again sends the tree in one, and also undoes an
  // unsubscription the input made.
  void browseAgain()
  {
    deliver("<Msg><Cmd ref=\"tree\" foo=\"UnsubscribeRequest\"><Val type=\"xs:int\" val=\"0\"/></Cmd></Msg>");
    deliver(subscription("IntrospectorRMI", "UpdateSubscribeStateRequest", false));
    deliver(subscription("IntrospectorRMI", "SubscribeRequest", true));
    deliver(subscription("tree", "SubscribeRequest", false));
  }
  sl::presentation::IntrospectorServer* intro;
  SmartPtr<ConfiguratorRMI> configurator;
  SmartPtr<LampServer> lamp;
  SmartPtr<LampServer> bulb;
};

void checkRefreshInterval(std::uint32_t period)
{
  // With the 16 ms layer timer a period of p tenths of a second is p·6.25
  // ticks: the interval may be clamped at the top, never wrap short.
  const int ticks = sl::presentation::IntrospectorServer::refreshTicks(period, 16000);
  if (ticks < 1) __builtin_trap();
  if (period >= 16 && ticks < 100) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  if (size > 1 << 16) return 0;
  // The refresh timer and the server's own tick go to a timer that this
  // thread ticks: on a timer thread of its own every kill of the refresh
  // timer (each browse again, each new period) waits up to a tick (16 ms)
  // for the kill's confirmation, most of an input's time.
  static hx::testsupport::DrivenLayerTimer* const timer = [] {
    (void)hx::testsupport::releaseDynamicLayerTimer();
    return new hx::testsupport::DrivenLayerTimer(16);
  }();
  static World world;
  world.deliver(data, size);
  checkRefreshInterval(world.intro->mUpdatePeriod);
  // The next input starts from a freshly built tree.
  world.browseAgain();
  if (!world.intro->mActive) __builtin_trap();
  // The kills of this input's refresh timers take effect at a tick, which
  // keeps the timer's tables from growing input by input.
  timer->ticks(1);
  return 0;
}
