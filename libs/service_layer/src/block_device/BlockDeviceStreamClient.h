#pragma once
// service::block_device::BlockDeviceStreamClient: the client end of a remote
// file stream. Its user opens the stream with a mode word, reads byte
// ranges (cut into blocks, collected and handed over as one finished
// buffer), writes, truncates, aborts and closes, and learns the outcome
// through one listener. Requests go out through the stream's master of the
// same hash (see BlockDeviceStreamRMI); a client that is not a slave issues
// nothing.
//
// Thread rule: the object's reader/writer lock guards the pending and the
// finished reads; the listener is called after the lock is released, kept
// alive meanwhile, and may call back into the client.
// Bad input: requests in the wrong state return cRefused and issue nothing;
// read pieces for blocks outside a read's range, and pieces that complete
// a block twice, are ignored; a block that inflates past a block's size
// ends its read with dl_CompressionError and empty data.
#include "block_device/BlockDeviceStreamRMI.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>

namespace service::block_device {

class BlockDeviceStreamClient : public BlockDeviceStreamRMI {
  SL_EXTERNIZABLE_CLASS(BlockDeviceStreamClient)
  SL_CREATABLE_CLASS(BlockDeviceStreamClient)

public:
  using SlBaseClass = BlockDeviceStreamRMI;
  static constexpr std::uint32_t cRefused = 0xFFFFFFFF;

  class IStreamEvent : public virtual hx::smart_ptr::Obj {
  public:
    virtual void onFileStreamIOErrorEvent(int /*zero*/, const std::string& /*name*/, const std::string& /*text*/,
                                          int /*code*/, service::events::EVENT_PROPERTIES /*properties*/)
    {
    }
    virtual void onFileStreamIOResultEvent(int /*id*/, const std::string& /*name*/, hx::ErrorID /*result*/) {}
    virtual void onReadBytesEvent(int /*id*/, int /*block*/, const hx::mem::MemoryAtomList& /*data*/,
                                  bool /*compressed*/, service::events::EVENT_PROPERTIES /*properties*/)
    {
    }
    ~IStreamEvent() override = default;
  };

  class PendingReadRequest : public hx::smart_ptr::Obj {
  public:
    PendingReadRequest(std::uint32_t offset, std::uint32_t length, std::int32_t id);
    // Stores a piece of a block of the range; a last piece completes it.
    void append(std::uint32_t block, const hx::mem::MemoryAtomList& data, bool compressed, bool first, bool last);
    // The range out of the collected blocks; `error` as Cache::move.
    void move(hx::mem::MemoryAtomList& out, hx::ErrorID* error);
    // (bytes done, bytes expected).
    std::pair<std::uint32_t, std::uint32_t> getRequestProgress() const;

    std::int32_t mRequestId;
    std::uint32_t mFirstBlock;
    std::uint32_t mEndBlock;
    std::int32_t mBlocksOutstanding;
    std::uint32_t mOffset;
    std::uint32_t mLength;
    Cache mBlockCache;
    // Each block's bytes, inflated when its last piece arrives, beside the
    // peer's deflating of the next: a range of many blocks is not inflated
    // all at once after its last. A later piece of the block drops its entry
    // (and a block that does not inflate gets none); `move` then takes the
    // cache's way, with its result and errors.
    std::map<std::uint32_t, hx::mem::MemoryAtomList> mPlain;
  };

  class FinishedReadRequest : public hx::smart_ptr::Obj {
  public:
    hx::mem::MemoryAtomList mData;
    hx::ErrorID mResult = hx::NoError;
  };

  BlockDeviceStreamClient(const sl::IExternizable& parent, const std::string& hash);
  BlockDeviceStreamClient();
  ~BlockDeviceStreamClient() override;

  static void reflectClass(sl::ClassRecipe<BlockDeviceStreamClient>& recipe);
  // The access mode of a mode word ("read", "write", "update", "append"),
  // cFileClosed for any other.
  static hx::io::File::AccessMode accessModeOf(const std::string& mode);

  // Each returns the id of the request issued, or cRefused.
  std::uint32_t open(const std::string& mode);
  std::uint32_t close();
  std::uint32_t abort();
  std::uint32_t read(std::uint32_t offset, std::uint32_t length);
  std::uint32_t write(std::uint32_t offset, const hx::mem::MemoryAtomList& data, bool compressed);
  std::uint32_t truncate(std::uint32_t length);
  std::uint32_t computeHash(int a, int b);

  std::pair<std::uint32_t, std::uint32_t> getRequestProgress(int id) const;
  // The data stays valid until removeFinishedReadRequest or destruction;
  // (null, hx_FileDoesNotExists) for an id without a finished read.
  std::pair<const hx::mem::MemoryAtomList*, hx::ErrorID> getFinishedReadRequest(int id) const;
  void removeFinishedReadRequest(int id);
  void setStreamEventListener(IStreamEvent* listener);

  void onIOErrorEvent(int id, const std::string& name, const std::string& text, int code,
                      service::events::EVENT_PROPERTIES properties) override;
  void onIOResultEvent(int id, const std::string& name, hx::ErrorID result) override;
  void onReadBytesEvent(int id, int block, const hx::mem::MemoryAtomList& data, bool compressed,
                        service::events::EVENT_PROPERTIES properties) override;

private:
  // Under the write lock.
  void finishPendingReadRequest(std::int32_t id, hx::ErrorID result);
  // One event of the peer for the request accepted here: `update(id)` under
  // the write lock, then `tell(listener, id)` after it, the listener kept
  // alive meanwhile. Nothing when no request was accepted here.
  template <class Update, class Tell>
  void handleEvent(Update update, Tell tell);

  std::map<std::int32_t, SmartPtr<PendingReadRequest>> mPendingReadRequests;
  std::map<std::int32_t, SmartPtr<FinishedReadRequest>> mFinishedReadRequests;
  IStreamEvent* mStreamEventListener = nullptr;
};

}  // namespace service::block_device
