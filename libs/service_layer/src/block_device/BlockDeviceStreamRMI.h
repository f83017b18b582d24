#pragma once
// service::block_device::BlockDeviceStreamRMI: the remote object of the
// reflected type "FileStream", a device on one computer that another opens,
// reads in blocks of cChunkSize bytes, writes, truncates, aborts and closes
// through one-way requests; every answer is a later event carrying the id of
// the request it answers (or -1 for none). It is the common base of the
// client and the server end and keeps the protocol's bookkeeping: open and
// close counts, outstanding request ids, the deferred close and the block
// cache of a master (see BasicObjectProxy for masters and slaves).
//
// Thread rule: the object's re-entrant reader/writer lock guards its state,
// taken before the block cache's and the tracker's own locks, a master's
// before a slave's. Requests and events run on the object's working thread
// in arrival order; "abortRequest" runs on the thread that received it.
// Bad input: an event for no pending transaction reaches nobody; a block
// from the peer that inflates past cChunkSize bytes is refused when a read
// is assembled.
#include "block_device/BasicObjectProxy.h"
#include "block_device/StreamEvents.h"
#include "delegate/Obj.h"
#include "io/File.h"
#include "mem/MemoryAtomList.h"
#include "presentation/IExternizable.h"
#include "threading/Lockable.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>

namespace service::block_device {

class BlockDeviceStreamRMI : public BasicObjectProxy<sl::IExternizable> {
  SL_EXTERNIZABLE_CLASS(BlockDeviceStreamRMI)
  SL_CREATABLE_CLASS(BlockDeviceStreamRMI)

public:
  using SlBaseClass = sl::IExternizable;

  static constexpr std::uint32_t cChunkSize = 65536;
  static constexpr std::int32_t cFileClosed = 0;
  static constexpr std::int32_t cReadAccess = 1;
  static constexpr std::int32_t cWriteAccess = 2;
  static constexpr std::int32_t cCreateIfNotExists = 4;
  static constexpr std::int32_t cTruncateUponOpening = 8;
  static constexpr std::uint32_t cReadBytesRequest = 0x10000000;

  enum StreamOperationConstants : std::uint32_t {
    cOpenReadRequest = 0,
    cOpenWriteRequest = 1,
    cOpenReadWriteRequest = 2,
    cCloseRequest = 3,
    cComputeHashRequest = 4,
    cTruncateRequest = 5,
    cWriteBytesRequest = 6,
    cAbortRequest = 7,
  };

  // One block as it arrived, in pieces.
  class DataChunk : public hx::smart_ptr::Obj {
  public:
    std::uint64_t mLastAccess = 0;
    bool mCompressed = false;
    bool mComplete = false;
    hx::mem::MemoryAtomList mData;
  };

  // Blocks by index with the total of their sizes; its own re-entrant lock.
  class Cache : public hx::threading::Lockable {
  public:
    SmartPtr<DataChunk> find(std::uint32_t block) const;
    // Appends a piece (shared, not copied); `first` drops what was collected
    // for the block before. The change of the total, in bytes.
    std::int64_t append(std::uint32_t block, const hx::mem::MemoryAtomList& data, bool compressed, bool first,
                        bool complete);
    void touch(std::uint32_t block);
    // Empties the cache; the former total.
    std::uint32_t clear();
    // Removes complete blocks, least recently used first (equal times in
    // block order), until at least `bytes` are freed; the bytes freed.
    std::uint32_t freeContent(std::uint32_t bytes);
    // Appends every block in block order to `out`, inflating compressed
    // ones to at most cChunkSize bytes each, then empties the cache and
    // returns the former total. A block that is corrupt or inflates past the
    // bound sets `error` (dl_CompressionError or the inflater's error) and
    // leaves `out` as it was.
    std::uint32_t move(hx::mem::MemoryAtomList& out, hx::ErrorID* error = nullptr);
    // The bytes of a block as a reader gets them: compressed ones inflated
    // to at most cChunkSize bytes into `out` (left empty on failure: the
    // inflater's error, dl_CompressionError when past the bound), others
    // shared.
    static hx::ErrorID plainOf(const DataChunk& chunk, hx::mem::MemoryAtomList& out);
    std::uint32_t total() const;
    std::size_t blocks() const;

  private:
    std::map<std::uint32_t, SmartPtr<DataChunk>> mChunks;
    std::uint32_t mTotal = 0;
  };

  // A sibling of `parent`, owned by `thread` when one is given and by the
  // parent's owner otherwise.
  BlockDeviceStreamRMI(const sl::IExternizable& parent, const std::string& hash, SHARE_PROPERTIES share,
                       bool autoLifeCycle, const std::string& name,
                       const SmartPtr<hx::threading::ThreadInfo>& thread = SmartPtr<hx::threading::ThreadInfo>());
  explicit BlockDeviceStreamRMI(const SmartPtr<hx::threading::ThreadInfo>& thread);
  BlockDeviceStreamRMI();
  ~BlockDeviceStreamRMI() override;

  static void reflectClass(sl::ClassRecipe<BlockDeviceStreamRMI>& recipe);
  static void onFinishReflectionSetup(sl::TypeInfo* record);

  // ---- the wire type: requests (nothing here; the server end acts) ----
  virtual void closeRequest(int id);
  virtual void abortRequest(int id, const std::set<int>& ids, bool all);
  virtual void openAsyncRequest(int id, hx::io::File::AccessMode mode);
  virtual void readBlockRequest(int id, unsigned int block);
  virtual void truncateRequest(int id, unsigned int length);
  virtual void writeBytesRequest(int id, unsigned int offset, const hx::mem::MemoryAtomList& bytes, bool compressed);
  // Not part of the reflected record.
  virtual void computeHashRequest(int id, int a, int b);

  // ---- the wire type: events ----
  virtual void onOutputProgressEvent(int id, const std::string& name, unsigned long remaining, unsigned long done,
                                     service::events::EVENT_PROPERTIES properties);
  virtual void onIOErrorEvent(int id, const std::string& name, const std::string& text, int code,
                              service::events::EVENT_PROPERTIES properties);
  virtual void onIOResultEvent(int id, const std::string& name, hx::ErrorID result);
  virtual void onReadBytesEvent(int id, int block, const hx::mem::MemoryAtomList& data, bool compressed,
                                service::events::EVENT_PROPERTIES properties);
  virtual void onClearCacheEvent();

  // ---- issuing requests with the caller's ids ----
  void callOpen(int id, hx::io::File::AccessMode mode);
  // The id, or -1 when the stream is not open and nothing was issued.
  int callCloseRequest(int id);
  void callAbortRequest(BlockDeviceStreamRMI* ignored, int id, const std::set<int>& ids, bool all);
  void callReadBlockRequest(int id, unsigned int block);
  void callWriteBytesRequest(int id, unsigned int offset, const hx::mem::MemoryAtomList& bytes, bool compressed);
  void callTruncateRequest(int id, unsigned int length);
  void callComputeHashRequest(int id, int a, int b);
  // Adds the id (a new transaction id without one) to the outstanding ids.
  int setRequestOutSequence(int id);
  int setRequestOutSequence();

  // An error event for the id, through the object's own record.
  void sendIOErrorEvent(int id, hx::ErrorID error);

  // ---- local answers on the master that holds the transaction ----
  bool tryCachedOpenAsyncRequest(int transactionId, hx::io::File::AccessMode mode);
  bool tryCachedReadBlockRequest(int transactionId, unsigned int block);
  bool scheduleCloseRequest(int transactionId);
  bool tryHandleAbortRequest(int transactionId, const std::set<int>& ids, bool all);

  void freeContent(std::uint32_t bytes) override;
  void syncWith(const ObjectProxyLCI* master) override;
  void removeSlave(ObjectProxyLCI* slave) override;
  void onObjectHomeDisconnected(hx::ErrorID error) override;
  void onClientsChangingSubscribtion(bool stillSubscribed) override;
  using sl::IExternizable::onClientsChangingSubscribtion;

  void reset();
  void setApprovedSequence(int wireId, int requestId);
  void setEventInSequence(int requestId, bool final);

  static std::uint32_t getOpenRequestEnum(std::int32_t accessMode);
  static const char* getOpenEventType(std::int32_t accessMode);
  static std::string createHash(const std::string& a, const std::string& b);

  // ---- state queries ----
  bool isOpen() const;
  std::uint32_t openMode() const;
  std::uint32_t openCount() const;
  std::uint32_t closeCount() const;
  std::set<std::uint32_t> outstandingIds() const;
  const Cache& blockCache() const { return mCache; }

protected:
  // Dispatch and record an event; true when it is this object's, `id`
  // then being its request id. An object of a relaying role passes the
  // event on to its subscribers.
  template <class... P, class... A>
  bool acceptEvent(void (BlockDeviceStreamRMI::*method)(int, P...), int& id, bool final, const A&... args);
  void resultEvent(int id, const std::string& name, hx::ErrorID result);
  void onFinishInvokeEvent(sl::IExternizable* object, const std::string& method);
  void tryPendingClose();
  void resetPendingCloseRequest();
  bool relays() const;
  void markCloseCheckDue();

  Cache mCache;
  std::uint32_t mOpenMode = 0;
  std::uint32_t mCloseCount = 0;
  std::uint32_t mOpenCount = 0;
  std::int32_t mCloseBarrier = -1;
  std::int32_t mDeferredClose = -1;
  // The request id of the close that waits.
  std::int32_t mDeferredCloseRequest = -1;
  bool mWritten = false;
  std::set<std::uint32_t> mOutstandingIds;
  std::int32_t mLastEventId = -1;
  std::int32_t mAcceptedWireId = -1;
  std::int32_t mAcceptedRequestId = -1;
  bool mCloseCheckDue = false;
  // Set by each event handler: whether the event was accepted for this very
  // object, and under which of its request ids.
  bool mAcceptedHere = false;
  std::int32_t mAcceptedHereId = -1;

private:
  void initialize();
};

}  // namespace service::block_device
