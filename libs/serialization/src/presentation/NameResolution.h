#pragma once
// sl::NameResolution: the naming services of one RPC server, itself the
// remote object "NameResolution" through which two servers joined by a
// channel register with each other. It holds the server's name and network
// address (the name followed by "/"), one description per channel (the
// neighbour's address, whether each side accepted the other's registration),
// renames an ordinary server whose name a neighbour refused, and answers
// calls that reach no destination here.
//
// Threads: the reflected methods run on the server's dispatching thread;
// the queries run on any thread under the object's read lock, every change
// under its write lock; no lock is held while calls are sent or signals
// emitted. The name generator has its own lock.
//
// Bad input: a registration under a name another channel already holds is
// refused with sl_RpcServerNameAlreadyInUse and changes nothing here; a
// response for an address given up is ignored; queries about unknown
// channels answer false, "" or -2 and create nothing.
#include "presentation/IExternizable.h"
#include "delegate/Signal.h"
#include "ErrorID.h"
#include "threading/CreateLockableType.h"

#include <map>
#include <string>
#include <vector>

namespace sl {

class ObjectRepository;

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
  std::string getRootRpcServerNetworkAddress() const;
  std::string getRootRpcServerName() const;
  std::string retrievePath2NearestRootNode(const std::string& path) const;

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
  void sendMissingDestination(const std::string& path, const std::string& typePath, const std::string& method,
                              hx::ErrorID reason);
  std::string destinationOf(const std::string& path) const;
  using ByName = std::multimap<std::string, Description>;
  ByName::iterator FindChannelDescr(const Description& description);

  bool mIsRootServer = false;
  bool mNoRouteForwarding = false;
  std::map<int, Description> mChannelsById;
  ByName mChannelsByName;
  std::string mName;
  std::string mNetworkAddress;
  std::uint32_t mRenameCounter = 0;
  Description mDefaultRoot;
  ObjectRepository* mObjectRepository = nullptr;
  hx::delegate::signal1<const NameResolution*> mRootChangedSignal;
  hx::delegate::signal2<int, bool> mChannelChangedSignal;
};

}  // namespace sl
