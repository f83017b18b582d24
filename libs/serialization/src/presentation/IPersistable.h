#pragma once
// sl::IPersistable: the base of remote objects whose configuration can be
// taken out of a running object (getConfiguration, an sl::ObjectCfg) and
// applied again later on the same or another RPC server, and which publish
// a weak reference to themselves at a configured location once their
// server knows a root. What a publication does is the derived class's
// business (publishWeakReference); this base decides when to try: on being
// added to a server, whenever the server's name resolution reports another
// root, and when the interactive desktop changes. The desktop is polled
// every cPollPeriodMs on the layer timer by one timer for all instances,
// started by the first instance of the process and killed by the last.
//
// sl::ObjectCfg: that configuration as a reflected value: `leach` fills it
// from an object, `apply` creates (or finds) the object on a server.
//
// Threads: the desktop poll runs on the layer-timer thread; each object's
// onChangeInteractiveDesktop is delivered on its own thread;
// setCfgPersistenceRequest runs on the thread that receives it. The
// persistence settings and the root address are guarded by the object lock.
//
// Bad input: unmet publication conditions are no errors, the attempt is
// skipped and repeated on the next trigger; `apply` without a name gives
// sl_UnknownObject, of an unknown type sl_UnknownType, and creates nothing.
#include "presentation/IExternizable.h"
#include "presentation/IProperty.h"
#include "delegate/Signal.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace hx::threading {
class InteractiveDesktopLCI;
}

namespace sl {

class NameResolution;
class ObjectCfg;
class RPC_Server;

class IPersistable : public IExternizable {
  SL_EXTERNIZABLE_CLASS(IPersistable)

public:
  using SlBaseClass = IExternizable;
  static constexpr unsigned cPollPeriodMs = 150;

  IPersistable();
  explicit IPersistable(const hx::Empty& empty);
  explicit IPersistable(const std::string& path);
  IPersistable(const std::string& path, const SmartPtr<hx::threading::ThreadInfo>& thread);
  explicit IPersistable(hx::threading::ThreadObj* thread);
  IPersistable(const std::string& path, hx::threading::ThreadObj* thread);
  explicit IPersistable(const SmartPtr<hx::threading::ThreadInfo>& thread);
  IPersistable(const IPersistable& other, const std::string& name, bool copySubscriptions, bool copyState);
  ~IPersistable() override;
  static void reflectClass(ClassRecipe<IPersistable>& recipe);

  virtual SmartPtr<ObjectCfg> getConfiguration() const = 0;
  // The base publishes nothing and gives 2.
  virtual hx::ErrorID publishWeakReference();
  // Answers (to the requester) only when something changed, with all three.
  virtual void setCfgPersistenceRequest(bool persistence, const std::string& location,
                                        const std::vector<std::string>& key);
  virtual void onCfgPersistenceResponse(bool persistence, const std::string& location,
                                        const std::vector<std::string>& key);
  virtual void onUpdateRootServer(const NameResolution* naming);
  virtual void onChangeInteractiveDesktop();

  // Stores each of the three that differs; true when anything changed.
  bool configureCfgPersistence(bool persistence, const std::string& location, const std::vector<std::string>& key);
  // sl_CannotResolveRoute without location, key or root address,
  // sl_WrongBehaviour for an object that is no server, else what
  // publishWeakReference gives.
  hx::ErrorID tryPublishWeakReference();

  void onRPC_ServerAdded(const SmartPtr<RPC_Server>& server) override;
  void onRPC_ServerRemoving() override;

  static void onTimerEvent(void* context, const std::uint64_t& tickTimeQs);
  static void triggerInteractiveDesktopEvent();

  bool getPersistence() const;
  std::string getAutoPublishLocation() const;
  std::vector<std::string> getAutoPublishKey() const;
  std::string getRootServerAddress() const;

  static std::atomic<std::uint32_t> mInstances;
  static std::atomic<unsigned> mPollingTimer;
  static std::atomic<bool> gWithinInteractiveDesktop;
  static hx::delegate::signal0<> gWithinInteractiveDesktopEvent;

protected:
  // Stores the root server's network address and tries a publication: what
  // a root change reported by the server's name resolution comes to.
  void updateRootServerAddress(const std::string& address);

private:
  void init();
  static void pollDesktop();

  bool mPersistence = false;
  std::string mAutoPublishLocation;
  std::vector<std::string> mAutoPublishKey;
  std::string mRootServerAddress;
  hx::threading::InteractiveDesktopLCI* mDesktopState = nullptr;
};

class ObjectCfg : public IProperty {
  SL_REFLECTED_CLASS(ObjectCfg)
  SL_CREATABLE_CLASS(ObjectCfg)

public:
  using SlBaseClass = IProperty;
  const TypeInfo* initTypeInfo() const override { return getStaticTypeInfo(); }
  static void reflectClass(ClassRecipe<ObjectCfg>& recipe);

  // Fills every property from the object.
  virtual void leach(const IPersistable& object);
  // Creates or finds the object on the server (the current server of the
  // calling thread while it runs) and hands it the persistence settings.
  virtual IPersistable* apply(RPC_Server* server, hx::smart_ptr::HoldAlive& hold, hx::ErrorID& error) const;

  std::string mUrpName;
  std::string mTypeName;
  bool mIsUsingAutoLifeCycle = false;
  BehaviourTraitsConstants mBehaviour = IS_UNKNOWN;
  bool mPersistence = false;
  std::string mAutoPublishLocationUrpName;
  std::vector<std::string> mAutoPublishLocationKey;
  std::uint32_t mLifeCycle_mShutDownDelayAfterClientDisconnectMs = 0;
  std::uint32_t mLifeCycle_mReTryConnectDelay = 0;
};

}  // namespace sl
