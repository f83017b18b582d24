#pragma once
// sl::presentation::IntrospectorRMI: the remote object "IntrospectorRMI"
// through which a peer browses a server's objects: the object-info tree in
// "mObjectRepository" and the refresh period "mUpdatePeriod" (tenths of a
// second) that any peer may set. A browsing peer holds a plain
// IntrospectorRMI to receive that state.
//
// sl::presentation::IntrospectorServer: the server's object repository in
// the same object (one reader/writer lock serves both). While no client
// root subscriber is present (mActive false) registration, removal and
// renaming go straight to the repository; while one is, the tree follows
// them and each change is forwarded to the subscribers of the entry it
// changes. Introspection is open to every peer of the server's channels.
//
// Threads: the server's write lock guards the tree, mActive and
// mRefreshTimer. Entries are built outside it (building takes the described
// object's lock, and renames hold an object's lock before the server's) and
// inserted under it again, under the name the repository holds then. The
// refresh timer is never killed under the lock, since its tick takes it.
//
// Bad input: a period of 0 asked for becomes 1; any period gives a refresh
// interval of at least one tick and at most the layer timer's longest.
#include "presentation/IExternizable.h"
#include "presentation/ObjectRepository.h"
#include "presentation/SerializableObjectInfo.h"

#include <cstdint>
#include <string>

namespace sl::presentation {

class IntrospectorRMI : public IExternizable {
  SL_EXTERNIZABLE_CLASS(IntrospectorRMI)
  SL_CREATABLE_CLASS(IntrospectorRMI)

public:
  using SlBaseClass = IExternizable;
  static const std::string IntrospectorSingletonInstanceName;
  // The period until a peer sets one: one second.
  static constexpr unsigned cDefaultUpdatePeriod = 10;

  IntrospectorRMI();
  ~IntrospectorRMI() override;
  static void reflectClass(ClassRecipe<IntrospectorRMI>& recipe);

  // 0 becomes 1; the event goes to every subscriber and runs here.
  virtual void SetUpdatePeriodRequest(unsigned period);
  virtual void OnSetUpdatePeriodEvent(unsigned period);

  SerializableObjectInfo mObjectRepository;
  std::uint32_t mUpdatePeriod = cDefaultUpdatePeriod;
};

class IntrospectorServer : public IntrospectorRMI, public ObjectRepository {
public:
  IntrospectorServer();
  ~IntrospectorServer() override;

  bool assignObject(IExternizable* object);
  IExternizable* removeObject(hx::smart_ptr::HoldAlive& hold, const std::string& name);
  bool renameObject(const std::string& oldName, const std::string& newName, const IExternizable* object);
  // The entry under which the object's own entry belongs: its root object's
  // entry, else the root entry; null for null.
  SerializableObjectInfo* GetOwnerDescr(const IExternizable* object);
  static void PeriodicRefreshProperties(void* context, const std::uint64_t& tickTimeQs);
  void onClientsChangingSubscribtion(bool hasClientRoots) override;
  void OnSetUpdatePeriodEvent(unsigned period) override;
  bool equals(const ObjectRepository& other) const;

  // The refresh interval in ticks of a timer of `resolutionQs`: the period
  // × 100000 over the resolution, at least 1, at most the longest interval
  // the layer timer takes.
  static int refreshTicks(std::uint32_t period, std::uint32_t resolutionQs);

  std::uint32_t mRefreshTimer = 0xFFFFFFFFu;
  bool mActive = false;

private:
  // The instance name under which the repository holds the object now
  // (the last segment of its path), or empty when it holds it nowhere.
  // Under the server's lock; takes no object lock.
  std::string registeredName(const IExternizable* object) const;
  void startRefreshTimer(const std::string& name);
  // Takes the handle under the lock and kills the timer outside it.
  void stopRefreshTimer();
};

}  // namespace sl::presentation
