#pragma once
// service::block_device::BlockDeviceStreamServer: the server end of a remote
// file stream, serving a local device (BlockDeviceLCI) to the clients that
// subscribe to it. Only the master of a hash touches the device; requests
// reaching a slave are forwarded to it. Blocks go out deflated at level 1,
// each an independent stream. After every block read from the device a
// change observer looks at the device every cObserverPeriodMs until
// cObserverLifetimeMs pass without a read; any change resets the caches of
// every proxy of the stream.
//
// Thread rule: requests and events run on the owning thread (the one given
// at construction, else the parent's, or "FileRMI_WorkerThread" for servers
// made by type); without an owner they run on whichever thread calls them,
// so a server reached from several threads needs one. closeRequest,
// abortRequest, the cache reset, the inspection and onChange post
// themselves there when called elsewhere. An abort from another thread
// first marks its ids canceled, so requests queued behind it are dropped.
// Bad input: requests while the device is closed answer hx_FileNotOpen;
// compressed writes inflating past cMaxInflatedWrite bytes answer
// dl_CompressionError and write nothing; a failed seek or truncation
// answers with its error only.
#include "block_device/BlockDeviceLCI.h"
#include "block_device/BlockDeviceStreamRMI.h"
#include "io/NotifyInterface.h"

#include <cstdint>
#include <mutex>
#include <set>
#include <string>

namespace service::block_device {

class BlockDeviceStreamServer : public BlockDeviceStreamRMI, public hx::io::NotifyInterface {
  SL_EXTERNIZABLE_CLASS(BlockDeviceStreamServer)
  SL_CREATABLE_CLASS(BlockDeviceStreamServer)

public:
  using SlBaseClass = BlockDeviceStreamRMI;
  static constexpr unsigned cObserverPeriodMs = 2500;
  static constexpr std::uint64_t cObserverLifetimeMs = 180000;
  // The most one write may inflate to; a peer's small compressed write
  // could otherwise become gigabytes.
  static constexpr std::uint32_t cMaxInflatedWrite = 16u * 1024u * 1024u;

  // Owned by `thread` when one is given, by the parent's owner otherwise.
  BlockDeviceStreamServer(const sl::IExternizable& parent, const std::string& hash,
                          const SmartPtr<BlockDeviceLCI>& device, SHARE_PROPERTIES share, bool autoLifeCycle,
                          const std::string& name, bool subscribedByCaller,
                          const SmartPtr<hx::threading::ThreadInfo>& thread = SmartPtr<hx::threading::ThreadInfo>());
  BlockDeviceStreamServer();
  ~BlockDeviceStreamServer() override;

  static void reflectClass(sl::ClassRecipe<BlockDeviceStreamServer>& recipe);

  void openAsyncRequest(int id, hx::io::File::AccessMode mode) override;
  void closeRequest(int id) override;
  void abortRequest(int id, const std::set<int>& ids, bool all) override;
  void readBlockRequest(int id, unsigned int block) override;
  void computeHashRequest(int id, int a, int b) override;
  void truncateRequest(int id, unsigned int length) override;
  void writeBytesRequest(int id, unsigned int offset, const hx::mem::MemoryAtomList& bytes, bool compressed) override;
  void onClientsChangingSubscribtion(bool stillSubscribed) override;
  using sl::IExternizable::onClientsChangingSubscribtion;
  void onChange(hx::io::Notify notification) override;

  // Seeks the device from the start; on an error sends it for the id.
  bool setStreamPosition(int id, unsigned int position);
  void startFileObserver();
  void stopFileObserver();
  void inspectChanges();
  void sendResetCacheEvent();
  static void onTimer(void* context, const std::uint64_t& now);
  void addCanceledInSequences(const std::set<int>& ids);

  bool observerRunning() const;
  const SmartPtr<BlockDeviceLCI>& device() const { return mDevice; }

private:
  bool isCanceled(int id) const;
  bool deviceOpen() const;
  // The work on the master, each answering with events; always true.
  bool workOpen(int transactionId, hx::io::File::AccessMode mode);
  bool workClose(int transactionId);
  bool workAbort(int transactionId, const std::set<int>& ids, bool all);
  bool workRead(int transactionId, unsigned int block);
  bool workHash(int transactionId, int a, int b);
  bool workTruncate(int transactionId, unsigned int length);
  bool workWrite(int transactionId, unsigned int offset, const hx::mem::MemoryAtomList& bytes, bool compressed);
  void progressEvent(int id, unsigned long remaining, unsigned long done, std::uint32_t properties);

  // The observer timer's context. A server that ends orphans it and kills
  // the timer without waiting for the timer thread (which would hold the
  // ending thread, mostly the stream's work thread, up to a tick); the
  // timer keeps the context alive until it has dropped the timer, and a
  // last call finds no server.
  // Re-entrant: a server let go inside its own observer call orphans the
  // context on the timer thread that holds it.
  struct ObserverTarget : hx::smart_ptr::Obj {
    std::recursive_mutex lock;
    BlockDeviceStreamServer* server = nullptr;
  };

  unsigned mObserverTimer;
  SmartPtr<ObserverTarget> mObserverTarget;
  std::uint64_t mObserverDeadlineMs = 0;
  SmartPtr<BlockDeviceLCI> mDevice;
  std::set<int> mCanceledRequestIds;
};

}  // namespace service::block_device
