#pragma once
// sl::NameResolution: the naming services of one RPC server, itself the
// remote object "NameResolution" through which two servers joined by a
// channel register with each other. It holds the server's name and network
// address (the name followed by "/"), one description per channel (the
// neighbour's address, whether each side accepted the other's registration,
// the routes to root servers behind the neighbour, its clock offset and
// ping), renames an ordinary server whose name a neighbour refused, relays
// routes away from the roots and keeps the nearest root as the default
// root, resolves paths and weak references to channels, creates the objects
// a neighbour subscribes to, and answers calls that reach no destination.
//
// Threads: the reflected methods run on the server's dispatching thread;
// the queries run on any thread under the object's read lock, every change
// under its (re-entrant) write lock. Registration and channel removal send
// after releasing the lock; a route update relays while holding it. The
// name generator has its own lock.
//
// Bad input: a registration under a name another channel already holds is
// refused with sl_RpcServerNameAlreadyInUse and changes nothing here; a
// response for an address given up is ignored; queries about unknown
// channels answer false, "" or -2 and create nothing; a route update whose
// lists differ in length, or a timing answer without stamps, is logged and
// changes nothing; server addresses inside paths match whole segments only.
#include "presentation/IExternizable.h"
#include "delegate/Signal.h"
#include "ErrorID.h"
#include "threading/CreateLockableType.h"

#include "graphic/StatBitArray.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace sl {

class ObjectRepository;
namespace presentation {
class WeakReferenceData;
}

class NameResolution : public IExternizable {
  SL_EXTERNIZABLE_CLASS(NameResolution)
  SL_CREATABLE_CLASS(NameResolution)

public:
  using SlBaseClass = IExternizable;

  class ChannelDescription : public hx::smart_ptr::Obj {
  public:
    std::multimap<std::string, bool> mRoutes;
    std::string mPeerName;
    bool mPeerIsRoot = false;
    int mChannel = -2;
    hx::ErrorID mOwnRegistration = hx::sl_ConnectionClosed;
    hx::ErrorID mPeerRegistration = hx::sl_ConnectionClosed;
    std::string mRootPath;
    std::int32_t mTimeOffsetMs = 0;
    std::int32_t mPingMs = 0;
    bool isGranted() const { return mOwnRegistration == hx::NoError && mPeerRegistration == hx::NoError; }

    using Routes = std::multimap<std::string, bool>;
    // The routes whose key begins with `prefix`.
    std::pair<Routes::iterator, Routes::iterator> SelectRoutes(const std::string& prefix);
    // mRootPath: the neighbour itself when it is a root, replaced by the
    // root route with the fewest segments (the earlier one on a tie).
    void UpdateShortestRootPath();
    // The part of mRootPath behind the segment run `path`, or "".
    std::string retrievePath2NearestRootNode(const std::string& path) const;
    // The way to the server address `target` through this channel: the
    // root path, the neighbour or a route that ends with it (whole
    // segments), with its root flag; ("", false) when there is none.
    std::pair<std::string, bool> RetrieveConnectionTo(const std::string& target, bool rootsOnly) const;
  };
  using Description = SmartPtr<ChannelDescription>;

  static const std::string cNameResolutionDefaultName;
  static const std::string cDefaultServerName;
  // The connectors that take naming calls: none of behaviour 0x08 or 0x10.
  static constexpr ConnectorBehaviour cNamingFilter = static_cast<ConnectorBehaviour>(-25);

  NameResolution();
  NameResolution(bool isRoot, bool noRouteForwarding);
  NameResolution(bool isRoot, const std::string& name, bool noRouteForwarding);
  ~NameResolution() override;

  static void reflectClass(ClassRecipe<NameResolution>& recipe);

  // ---- reflected ----
  void OnRegistrationEvent(const std::string& name, bool isRoot);
  void OnRegistrationResponse(const std::string& name, hx::ErrorID result);
  void OnMissingDestinationResponse(const std::string& path, const std::string& typePath, const std::string& method,
                                    hx::ErrorID reason);
  void OnUpdateRouteEvent(const std::vector<std::string>& removed,
                          const std::vector<std::pair<std::string, bool>>& added);
  // A neighbour subscribes the object under `path` (from its view) for
  // itself: the object here, or a proxy for the next hop, is made and runs
  // its SubscribeRequest; a refusal is its OnSubscribeResponse.
  void SubscribeRequest(const std::string& type, const std::string& path, unsigned int shutDownDelayMs,
                        unsigned int retryDelayMs, bool clientRoot);
  void timingRequest(const std::vector<std::string>& stamps);
  void onTimingResponse(const std::vector<std::string>& stamps);

  // ---- hooks ----
  void onRPC_ServerAdded(const SmartPtr<RPC_Server>& server) override;
  void onRPC_ServerRemoving() override;
  void onAddedSinkConnector(int channel) override;
  void onRemovedSinkConnector(int channel) override;

  // ---- names ----
  static std::string getHostName();
  static std::string createHostName();
  // "<prefix><pid hex>_<counter hex>", the counter of that prefix counting
  // from 0; at most 62 characters.
  static std::string getNewObjName(const std::string& prefix);
  std::string getNetworkAddress() const;
  const std::string& getName() const { return mName; }
  bool isRootServer() const { return mIsRootServer; }

  // ---- channels ----
  bool isChannelGranted(int channel) const;
  std::string ResolveChannel(int channel) const;
  int ResolveChannel(const std::string& path) const;
  Description getChannelDescr(int channel) const;
  void sendRegistrationEvent(int channel, bool isRoot);
  // The roots are learnt through routes; a server that knows none answers "".
  // The root path of the default root, or "".
  std::string getRootRpcServerNetworkAddress() const;
  // The first route key of the default root; when its neighbour is the root
  // itself (no routes), the neighbour's address; "" without default root.
  std::string getRootRpcServerName() const;
  // Over all channels, the shortest path behind `path` towards a root.
  std::string retrievePath2NearestRootNode(const std::string& path) const;
  // The clock offset (local ahead of the neighbour) and ping of a channel,
  // 0 without description.
  int getNeighborTimeOffsetMs(int channel) const;
  int getNeighborPingMs(int channel) const;
  void requestTiming(int channel);
  // Seconds times 1000 plus milliseconds of an ISO 8601 stamp.
  static std::int64_t msFromISO8601(const std::string& text);

  // ---- resolution ----
  // The name or path under which this server reaches the referenced object,
  // and (when `behaviour` is not null) its role seen from here: IS_SERVER
  // local, IS_CLIENT through a channel, IS_UNKNOWN without a way.
  std::string ResolveWeakReference(BehaviourTraitsConstants* behaviour,
                                   const SmartPtr<presentation::WeakReferenceData>& reference) const;
  std::string ResolveWeakReference(BehaviourTraitsConstants* behaviour,
                                   const presentation::WeakReferenceData& reference) const;
  // The first root path towards the server address over all channels.
  std::string FindRootNode(const std::string& server) const;
  // Sends name resolution's subscribe request for `object` on `channel`
  // (nothing for a negative one); returns the channel.
  using IExternizable::subscribe;
  int subscribe(int channel, const IExternizable* object, const LifeCycleCfg& settings);
  int subscribe(const IExternizable* object, const LifeCycleCfg& settings);

  // ---- missing destinations (on the dispatching thread) ----
  void HandleMissingObject(const std::string& path, const std::string& method);
  void HandleMissingType(const std::string& typePath, const std::string& method);
  void HandleMethodInvokeError(const std::string& path, const std::string& method, hx::ErrorID error);

  hx::delegate::signal1<const NameResolution*>& getRootChangedSignal() { return mRootChangedSignal; }
  hx::delegate::signal2<int, bool>& getChannelChangedSignal() { return mChannelChangedSignal; }

  static hx::threading::CreateLockableType<std::map<std::string, long>>& mNameGenerator;

private:
  void DefaultInit(bool isRoot, const std::string& name, bool noRouteForwarding);
  void OnChangedChannel(const Description& description);
  void OnRemovingChannel(int channel);
  void UpdateShortestRootPath();
  void setDefaultRootPath(const Description& description);
  void sendRouteUpdate(const AddressLabel& label, const std::vector<std::string>& removed,
                       const std::vector<std::pair<std::string, bool>>& added);
  int currentChannel() const;
  void sendMissingDestination(const std::string& path, const std::string& typePath, const std::string& method,
                              hx::ErrorID reason);
  std::string destinationOf(const std::string& path) const;
  // True when `object` is bound to another thread than the calling one: the
  // call being handled is then marked to run again on the object's thread
  // (hx_AsyncExec), where the object may be touched.
  static bool handOverTo(const IExternizable& object);
  using ByName = std::multimap<std::string, Description>;
  ByName::iterator FindChannelDescr(const Description& description);

  bool mIsRootServer = false;
  bool mNoRouteForwarding = false;
  hx::StatBitArray mSynchronizedChannels;
  std::map<int, Description> mChannelsById;
  ByName mChannelsByName;
  std::string mName;
  std::string mNetworkAddress;
  std::uint32_t mRenameCounter = 0;
  Description mDefaultRoot;
  ObjectRepository* mObjectRepository = nullptr;
  std::vector<std::string> mEmptyRemovals;
  std::vector<std::pair<std::string, bool>> mEmptyAdditions;
  hx::delegate::signal1<const NameResolution*> mRootChangedSignal;
  hx::delegate::signal2<int, bool> mChannelChangedSignal;
};

}  // namespace sl
