#pragma once
// application::dm::DistributedDO_Base: the base of every distributed domain
// object (kind 4): an object that belongs to one process, its home, which
// publishes its state in the server's key/value store, while other
// processes hold foreign copies that follow the entry. It holds the
// object's middleware address and its sync state, writes the object into
// a JSON text and fills it from one, and builds the address under which
// other processes reach it.
//
// Addresses: a home copy's object text is its identity, and its endpoint is
// this process's home name as the RPC service knows it; a foreign copy
// keeps the whole address it was found under. getAddr of a home copy is
// only meaningful once onCreationDone brought the RPC service (before, the
// endpoint part is empty).
//
// The repository sets the foreign flag, the address and the sync state;
// each change of the sync state that alters it notifies the object's
// observers. fromJsonString never throws: a text the object cannot read
// leaves what deserialize had read and returns false. A record read often
// (a peer's copy follows every change of the entry) may take its own
// written form straight from the text first (readWrittenForm).
//
// Thread rule: the thread that constructs it (the main thread); no locks.
#include "ErrorID.h"
#include "delegate/CallBack.h"
#include "delegate/SmartPtr.h"
#include "domainmodel/DomainObject.h"
#include "domainmodel/HomeState.h"
#include "middleware/common/Addr.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace sl {
class Message;
}

namespace tirem {
class VersionInfo;
}

namespace service {
class RpcService;
}

namespace application::dm {

class DistributedDO_Base : public DomainObjectTraits<DistributedObject>, public hx::delegate::CallBack {
public:
  enum SyncState : std::uint32_t {
    ENTRY_ALIVE = 1,  // the entry is in the key/value store
    HOME_ALIVE = 2,   // the owning process is online
    UP_TO_DATE = 4,   // the copy follows the store
  };
  static constexpr std::uint32_t cInSync = ENTRY_ALIVE | HOME_ALIVE | UP_TO_DATE;

  DistributedDO_Base();
  ~DistributedDO_Base() override;

  // The object text of the address.
  std::string getIdentity() const override { return mAddr.obj(); }
  // The base's hook, then the RPC service from the service registry.
  void onCreationDone() override;
  void onShutdownBegin() override;

  virtual void serialize(sl::Message& message) const = 0;
  virtual void deserialize(sl::Message& message);
  // A foreign copy lost its subscription (dl_KeyRemoved: the owner removed
  // the entry). The base does nothing.
  virtual void onDisconnected(hx::ErrorID error);
  // Reads the state as the writer's version wrote it; the base reads it
  // with the one-argument form.
  virtual void deserialize(sl::Message& message, const tirem::VersionInfo& version);

  // "endpoint/identity": a foreign copy's stored address, a home copy's
  // identity under this process's home name.
  std::string getAddr() const;
  // The object's serialize, as one compact JSON text.
  std::string asJsonString() const;
  // Fills the object from a text asJsonString wrote, as of `version` (its
  // missing parts read as 0). False when the text could not be read.
  bool fromJsonString(const std::string& json, const std::string& version);
  // fromJsonString's first try: reads a text in the exact compact form the
  // object's serialize writes without the message's value tree, and gives
  // true when it took the text, which then reads to the same state, with
  // the same notifications, as deserialize gives it. False for any other
  // text (another version's layout, foreign or malformed text) with the
  // object left as it was, for deserialize to read or refuse as always. The
  // base takes no text.
  virtual bool readWrittenForm(std::string_view json, const tirem::VersionInfo& version);

  // Set by the repository before onCreationDone.
  void setForeign(bool foreign) { mForeign = foreign; }
  bool isForeign() const { return mForeign; }
  // A home copy: the identity alone; the endpoint stays empty.
  void setHomeIdentity(const std::string& identity);
  // A foreign copy: the whole address text it is published under.
  void setObjAddr(const std::string& addressText);
  const ::service::middleware::Addr& objAddr() const { return mAddr; }

  std::uint32_t syncState() const { return mSyncState; }
  // Each notifies a change only when the state changed.
  void setSyncState(std::uint32_t state);
  void addState(std::uint32_t flags) { setSyncState(mSyncState | flags); }
  void removeState(std::uint32_t flags) { setSyncState(mSyncState & ~flags); }

  const SmartPtr<::service::RpcService>& rpcService() const { return mRpc; }

private:
  SmartPtr<::service::RpcService> mRpc;
  bool mForeign = false;
  ::service::middleware::Addr mAddr;
  std::uint32_t mSyncState = 0;
};

// False for an empty pointer; true exactly when all three flags are set.
bool inSync(const SmartPtr<DistributedDO_Base>& object);

}  // namespace application::dm
