#include "block_device/BlockDeviceStreamClient.h"

#include "block_device/ObjectCache.h"
#include "presentation/RPC_Server.h"
#include "threading/ReaderWriterHolds.h"

#include <algorithm>
#include <vector>

namespace service::block_device {

using hx::threading::ReadHold;
using hx::threading::WriteHold;
using service::events::EVENT_PROPERTIES;

// ---- a pending read --------------------------------------------------------------

BlockDeviceStreamClient::PendingReadRequest::PendingReadRequest(std::uint32_t offset, std::uint32_t length,
                                                                std::int32_t id)
    : mRequestId(id),
      mFirstBlock(offset / cChunkSize),
      mEndBlock(static_cast<std::uint32_t>((static_cast<std::uint64_t>(offset) + length + cChunkSize - 1) /
                                           cChunkSize)),
      mBlocksOutstanding(static_cast<std::int32_t>(mEndBlock - mFirstBlock)),
      mOffset(offset),
      mLength(length)
{
}

void BlockDeviceStreamClient::PendingReadRequest::append(std::uint32_t block, const hx::mem::MemoryAtomList& data,
                                                         bool compressed, bool first, bool last)
{
  if (block < mFirstBlock || block >= mEndBlock) return;
  const SmartPtr<DataChunk> before = mBlockCache.find(block);
  const bool wasComplete = before != nullptr && before->mComplete;
  mBlockCache.append(block, data, compressed, first, last);
  mPlain.erase(block);
  if (last) {
    const SmartPtr<DataChunk> chunk = mBlockCache.find(block);
    hx::mem::MemoryAtomList plain;
    if (chunk != nullptr && Cache::plainOf(*chunk, plain) == hx::NoError) mPlain.emplace(block, std::move(plain));
  }
  // A block counts once, however often a peer repeats its last piece.
  if (last && !wasComplete) --mBlocksOutstanding;
}

void BlockDeviceStreamClient::PendingReadRequest::move(hx::mem::MemoryAtomList& out, hx::ErrorID* error)
{
  hx::mem::MemoryAtomList data;
  if (mPlain.size() == mBlockCache.blocks()) {
    // Every block held is complete and inflated already.
    for (auto& [block, plain] : mPlain) {
      (void)block;
      data.push_back(plain);
    }
    mPlain.clear();
    mBlockCache.clear();
    if (error != nullptr) *error = hx::NoError;
  } else {
    mPlain.clear();
    mBlockCache.move(data, error);
    if (error != nullptr && *error != hx::NoError) return;
  }
  const std::uint32_t front = std::min(data.size(), mOffset - mFirstBlock * cChunkSize);
  data.pop_front(front);
  const std::uint32_t back = std::max(data.size(), mLength) - mLength;
  data.pop_back(back);
  out.push_back(data);
}

std::pair<std::uint32_t, std::uint32_t> BlockDeviceStreamClient::PendingReadRequest::getRequestProgress() const
{
  const std::uint64_t blocks = mEndBlock - mFirstBlock;
  const std::uint64_t done = (blocks - static_cast<std::uint64_t>(std::max(mBlocksOutstanding, 0))) * cChunkSize;
  return {static_cast<std::uint32_t>(std::min<std::uint64_t>(mLength, done)),
          static_cast<std::uint32_t>(blocks * cChunkSize)};
}

// ---- the client --------------------------------------------------------------------

BlockDeviceStreamClient::BlockDeviceStreamClient(const sl::IExternizable& parent, const std::string& hash)
    : BlockDeviceStreamRMI(parent, hash, SHARE_PROPERTIES(63), false, sl::RPC_Server::getNewObjName())
{
  // The subscription becomes a root one when the client subscribes; marking
  // it here would count it subscribed before it ever asked its home.
  if (!mHash.empty() && !isMaster() && !isSlave()) ObjectCache::registerObj(this);
}

BlockDeviceStreamClient::BlockDeviceStreamClient() = default;

BlockDeviceStreamClient::~BlockDeviceStreamClient()
{
  addLifeCycleMark(hx::LifeCycleState(0x10000));
  {
    // The answers to the last close reach nobody: the user is told nothing
    // of a client that ends.
    WriteHold hold(*this);
    mStreamEventListener = nullptr;
  }
  if (isOpen()) callCloseRequest(static_cast<int>(sl::AddressLabel::CreateTransactionId()));
  disconnect_all();
  WriteHold hold(*this);
  mFinishedReadRequests.clear();
  mPendingReadRequests.clear();
}

void BlockDeviceStreamClient::reflectClass(sl::ClassRecipe<BlockDeviceStreamClient>& recipe)
{
  recipe.behaviour(sl::IS_CLIENT);
}

hx::io::File::AccessMode BlockDeviceStreamClient::accessModeOf(const std::string& mode)
{
  if (mode == StreamMode::READ) return hx::io::File::AccessMode(cReadAccess);
  if (mode == StreamMode::WRITE)
    return hx::io::File::AccessMode(cWriteAccess | cCreateIfNotExists | cTruncateUponOpening);
  if (mode == StreamMode::UPDATE) return hx::io::File::AccessMode(cReadAccess | cWriteAccess | cCreateIfNotExists);
  if (mode == StreamMode::APPEND) return hx::io::File::AccessMode(cWriteAccess | cCreateIfNotExists);
  return hx::io::File::AccessMode(cFileClosed);
}

std::uint32_t BlockDeviceStreamClient::open(const std::string& mode)
{
  {
    ReadHold hold(*this);
    // Without a master nothing would go out and the answer would never come.
    if (isOpen() || getMaster() == nullptr) return cRefused;
  }
  const std::uint32_t id = sl::AddressLabel::CreateTransactionId();
  callOpen(static_cast<int>(id), accessModeOf(mode));
  return id;
}

std::uint32_t BlockDeviceStreamClient::close()
{
  if (!isOpen()) return cRefused;
  return static_cast<std::uint32_t>(callCloseRequest(static_cast<int>(sl::AddressLabel::CreateTransactionId())));
}

std::uint32_t BlockDeviceStreamClient::abort()
{
  {
    ReadHold hold(*this);
    if (!isOpen()) return cRefused;
  }
  callAbortRequest(this, static_cast<int>(sl::AddressLabel::CreateTransactionId()), {}, true);
  const std::uint32_t id = sl::AddressLabel::CreateTransactionId();
  callCloseRequest(static_cast<int>(id));
  return id;
}

std::uint32_t BlockDeviceStreamClient::read(std::uint32_t offset, std::uint32_t length)
{
  SmartPtr<PendingReadRequest> pending;
  {
    WriteHold hold(*this);
    if (!isOpen() || length == 0) return cRefused;
    const auto id = static_cast<std::int32_t>(sl::AddressLabel::CreateTransactionId());
    pending = SmartPtr<PendingReadRequest>(new PendingReadRequest(offset, length, id));
    mPendingReadRequests[id] = pending;
  }
  for (std::uint32_t block = pending->mFirstBlock; block < pending->mEndBlock; ++block)
    callReadBlockRequest(pending->mRequestId, block);
  return static_cast<std::uint32_t>(pending->mRequestId);
}

std::uint32_t BlockDeviceStreamClient::write(std::uint32_t offset, const hx::mem::MemoryAtomList& data,
                                             bool compressed)
{
  {
    ReadHold hold(*this);
    if (!isOpen()) return cRefused;
  }
  const std::uint32_t id = sl::AddressLabel::CreateTransactionId();
  callWriteBytesRequest(static_cast<int>(id), offset, data, compressed);
  return id;
}

std::uint32_t BlockDeviceStreamClient::truncate(std::uint32_t length)
{
  if (!isOpen()) return cRefused;
  const std::uint32_t id = sl::AddressLabel::CreateTransactionId();
  callTruncateRequest(static_cast<int>(id), length);
  return id;
}

std::uint32_t BlockDeviceStreamClient::computeHash(int a, int b)
{
  {
    ReadHold hold(*this);
    if (!isOpen()) return cRefused;
  }
  const std::uint32_t id = sl::AddressLabel::CreateTransactionId();
  callComputeHashRequest(static_cast<int>(id), a, b);
  return id;
}

std::pair<std::uint32_t, std::uint32_t> BlockDeviceStreamClient::getRequestProgress(int id) const
{
  ReadHold hold(*this);
  const auto finished = mFinishedReadRequests.find(id);
  if (finished != mFinishedReadRequests.end())
    return {finished->second->mData.size(), finished->second->mData.size()};
  const auto pending = mPendingReadRequests.find(id);
  if (pending != mPendingReadRequests.end()) return pending->second->getRequestProgress();
  return {0, 0};
}

std::pair<const hx::mem::MemoryAtomList*, hx::ErrorID> BlockDeviceStreamClient::getFinishedReadRequest(int id) const
{
  ReadHold hold(*this);
  const auto finished = mFinishedReadRequests.find(id);
  if (finished == mFinishedReadRequests.end()) return {nullptr, hx::hx_FileDoesNotExists};
  return {&finished->second->mData, finished->second->mResult};
}

void BlockDeviceStreamClient::removeFinishedReadRequest(int id)
{
  WriteHold hold(*this);
  mFinishedReadRequests.erase(id);
}

void BlockDeviceStreamClient::setStreamEventListener(IStreamEvent* listener)
{
  WriteHold hold(*this);
  mStreamEventListener = listener;
}

void BlockDeviceStreamClient::finishPendingReadRequest(std::int32_t id, hx::ErrorID result)
{
  const auto found = mPendingReadRequests.find(id);
  if (found == mPendingReadRequests.end()) return;
  SmartPtr<FinishedReadRequest> finished(new FinishedReadRequest());
  finished->mResult = result;
  PendingReadRequest& pending = *found->second;
  if (pending.mBlocksOutstanding != 0) {
    if (result == hx::NoError) finished->mResult = hx::sl_ConnectionClosed;
  } else {
    hx::ErrorID inflated = hx::NoError;
    pending.move(finished->mData, &inflated);
    if (inflated != hx::NoError) {
      finished->mData = hx::mem::MemoryAtomList();
      finished->mResult = hx::dl_CompressionError;
    }
  }
  mFinishedReadRequests.emplace(id, finished);
  mPendingReadRequests.erase(found);
}

template <class Update, class Tell>
void BlockDeviceStreamClient::handleEvent(Update update, Tell tell)
{
  hx::smart_ptr::HoldAlive listenerHold;
  IStreamEvent* listener = nullptr;
  int requestId = -1;
  {
    WriteHold hold(*this);
    if (!mAcceptedHere) return;
    requestId = mAcceptedHereId;
    listener = mStreamEventListener;
    if (listener != nullptr) listenerHold.set(listener);
    // A listener already being destroyed on another thread is not called.
    if (listenerHold.get() == nullptr) listener = nullptr;
    update(requestId);
  }
  if (listener != nullptr) tell(*listener, requestId);
}

void BlockDeviceStreamClient::onReadBytesEvent(int id, int block, const hx::mem::MemoryAtomList& data,
                                               bool compressed, EVENT_PROPERTIES properties)
{
  BlockDeviceStreamRMI::onReadBytesEvent(id, block, data, compressed, properties);
  handleEvent(
      [&](int requestId) {
        const auto found = mPendingReadRequests.find(requestId);
        if (found == mPendingReadRequests.end()) return;
        found->second->append(static_cast<std::uint32_t>(block), data, compressed,
                              (properties & service::events::FIRST_PIECE) != 0,
                              (properties & service::events::LAST_PIECE) != 0);
        if (found->second->mBlocksOutstanding == 0) finishPendingReadRequest(requestId, hx::NoError);
      },
      [&](IStreamEvent& listener, int requestId) {
        listener.onReadBytesEvent(requestId, block, data, compressed, properties);
      });
}

void BlockDeviceStreamClient::onIOResultEvent(int id, const std::string& name, hx::ErrorID result)
{
  BlockDeviceStreamRMI::onIOResultEvent(id, name, result);
  handleEvent(
      [&](int requestId) {
        if (name != service::events::closeEvent || mPendingReadRequests.empty()) return;
        std::vector<std::int32_t> ended;
        for (const auto& [pendingId, pending] : mPendingReadRequests) {
          (void)pending;
          // Ids grow: reads issued after the close stay pending.
          if (result != hx::NoError ||
              static_cast<std::uint32_t>(pendingId) <= static_cast<std::uint32_t>(requestId))
            ended.push_back(pendingId);
        }
        for (std::int32_t pendingId : ended)
          finishPendingReadRequest(pendingId, result != hx::NoError ? result : hx::sl_ConnectionClosed);
      },
      [&](IStreamEvent& listener, int requestId) { listener.onFileStreamIOResultEvent(requestId, name, result); });
}

void BlockDeviceStreamClient::onIOErrorEvent(int id, const std::string& name, const std::string& text, int code,
                                             EVENT_PROPERTIES properties)
{
  BlockDeviceStreamRMI::onIOErrorEvent(id, name, text, code, properties);
  handleEvent([&](int requestId) { finishPendingReadRequest(requestId, static_cast<hx::ErrorID>(code)); },
              [&](IStreamEvent& listener, int) { listener.onFileStreamIOErrorEvent(0, name, text, code, properties); });
}

}  // namespace service::block_device
