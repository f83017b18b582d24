#include "block_device/BlockDeviceStreamRMI.h"

#include "block_device/ObjectCache.h"
#include "deflate/CompressState.h"
#include "deflate/CompressStateSingleton.h"
#include "presentation/SignatureInfo.h"
#include "threading/ReaderWriterHolds.h"
#include "time/Clock.h"

#include <algorithm>
#include <mutex>
#include <sstream>
#include <vector>

namespace service::block_device {

using hx::threading::ReadHold;
using hx::threading::WriteHold;
using service::events::EVENT_PROPERTIES;
using Guard = std::lock_guard<const hx::threading::Lockable>;

namespace {

std::set<int> toIntSet(const std::set<std::uint32_t>& ids)
{
  std::set<int> out;
  for (std::uint32_t id : ids) out.insert(static_cast<int>(id));
  return out;
}

constexpr std::uint32_t cFinalBits = service::events::LAST_PIECE | service::events::LAST_EVENT;

}  // namespace

// ---- the block cache ------------------------------------------------------------

SmartPtr<BlockDeviceStreamRMI::DataChunk> BlockDeviceStreamRMI::Cache::find(std::uint32_t block) const
{
  Guard hold(*this);
  const auto found = mChunks.find(block);
  return found != mChunks.end() ? found->second : SmartPtr<DataChunk>();
}

std::int64_t BlockDeviceStreamRMI::Cache::append(std::uint32_t block, const hx::mem::MemoryAtomList& data,
                                                 bool compressed, bool first, bool complete)
{
  Guard hold(*this);
  std::int64_t change = data.size();
  SmartPtr<DataChunk>& chunk = mChunks[block];
  if (chunk != nullptr) {
    chunk->mLastAccess = hx::time::time_ms();
    if (first) {
      // The replaced bytes leave the total, so that it stays the sum of what
      // the cache holds.
      change -= chunk->mData.size();
      chunk->mData = hx::mem::MemoryAtomList();
    }
    hx::mem::MemoryAtomList shared(data);
    chunk->mData.push_back(shared);
    chunk->mComplete = complete;
  } else {
    chunk = SmartPtr<DataChunk>(new DataChunk());
    chunk->mData = data;
    chunk->mCompressed = compressed;
    chunk->mComplete = complete;
    chunk->mLastAccess = hx::time::time_ms();
  }
  mTotal = static_cast<std::uint32_t>(static_cast<std::int64_t>(mTotal) + change);
  return change;
}

void BlockDeviceStreamRMI::Cache::touch(std::uint32_t block)
{
  Guard hold(*this);
  const auto found = mChunks.find(block);
  if (found != mChunks.end()) found->second->mLastAccess = hx::time::time_ms();
}

std::uint32_t BlockDeviceStreamRMI::Cache::clear()
{
  Guard hold(*this);
  const std::uint32_t former = mTotal;
  mChunks.clear();
  mTotal = 0;
  return former;
}

std::uint32_t BlockDeviceStreamRMI::Cache::freeContent(std::uint32_t bytes)
{
  Guard hold(*this);
  std::vector<std::pair<std::uint64_t, std::uint32_t>> byAge;
  for (const auto& [block, chunk] : mChunks) byAge.emplace_back(chunk->mLastAccess, block);
  std::stable_sort(byAge.begin(), byAge.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::uint32_t freed = 0;
  for (const auto& [access, block] : byAge) {
    (void)access;
    if (freed >= bytes) break;
    const auto found = mChunks.find(block);
    if (!found->second->mComplete) continue;
    freed += found->second->mData.size();
    mChunks.erase(found);
  }
  mTotal -= std::min(freed, mTotal);
  return freed;
}

std::uint32_t BlockDeviceStreamRMI::Cache::move(hx::mem::MemoryAtomList& out, hx::ErrorID* error)
{
  Guard hold(*this);
  hx::mem::MemoryAtomList assembled;
  hx::ErrorID failure = hx::NoError;
  for (auto& [block, chunk] : mChunks) {
    (void)block;
    chunk->mLastAccess = hx::time::time_ms();
    failure = plainOf(*chunk, assembled);
    if (failure != hx::NoError) break;
  }
  if (error != nullptr) *error = failure;
  if (failure == hx::NoError) out.push_back(assembled);
  const std::uint32_t former = mTotal;
  mChunks.clear();
  mTotal = 0;
  return former;
}

hx::ErrorID BlockDeviceStreamRMI::Cache::plainOf(const DataChunk& chunk, hx::mem::MemoryAtomList& out)
{
  hx::mem::MemoryAtomList piece(chunk.mData);
  if (chunk.mCompressed) {
    hx::CompressState* state = hx::CompressStateSingleton::get();
    state->initializeDecompressionStates(14);
    // The peer decides how far a small block inflates: never past a block.
    const hx::ErrorID failure = piece.decompress(state->stream, static_cast<int>(piece.size()), cChunkSize);
    if (failure != hx::NoError) return failure;
  }
  out.push_back(piece);
  return hx::NoError;
}

std::uint32_t BlockDeviceStreamRMI::Cache::total() const
{
  Guard hold(*this);
  return mTotal;
}

std::size_t BlockDeviceStreamRMI::Cache::blocks() const
{
  Guard hold(*this);
  return mChunks.size();
}

// ---- construction ---------------------------------------------------------------

BlockDeviceStreamRMI::BlockDeviceStreamRMI(const sl::IExternizable& parent, const std::string& hash,
                                           SHARE_PROPERTIES, bool autoLifeCycle, const std::string& name,
                                           const SmartPtr<hx::threading::ThreadInfo>& thread)
    : BasicObjectProxy<sl::IExternizable>(parent, name, false, true)
{
  // Bound before anything can reach the object: its channel connections
  // and every call from another thread follow the owner.
  if (thread) moveToThread(thread);
  initialize();
  mHash = hash;
  setAutoLifeCycle(autoLifeCycle, 0);
}

BlockDeviceStreamRMI::BlockDeviceStreamRMI(const SmartPtr<hx::threading::ThreadInfo>& thread)
    : BasicObjectProxy<sl::IExternizable>(thread)
{
  initialize();
}

BlockDeviceStreamRMI::BlockDeviceStreamRMI() { initialize(); }

void BlockDeviceStreamRMI::initialize()
{
  mOpenMode = 0;
  mWritten = false;
  reset();
  mInvokedEvent.connect(this, &BlockDeviceStreamRMI::onFinishInvokeEvent);
  subscribeChannelEvents(true);
}

BlockDeviceStreamRMI::~BlockDeviceStreamRMI()
{
  addLifeCycleMark(hx::LifeCycleState(0x10000));
  // Leaving the cache takes a slave from its master, which drops its
  // records and aborts what only it waited for.
  if (isSlave() || isMaster()) unregisterFromObjectCache(this);
  disconnect_all();
}

void BlockDeviceStreamRMI::reflectClass(sl::ClassRecipe<BlockDeviceStreamRMI>& recipe)
{
  static std::uint32_t chunkSize = cChunkSize;
  static std::int32_t fileClosed = cFileClosed;
  static std::int32_t readAccess = cReadAccess;
  static std::int32_t writeAccess = cWriteAccess;
  static std::int32_t createIfNotExists = cCreateIfNotExists;
  static std::int32_t truncateUponOpening = cTruncateUponOpening;
  recipe.behaviour(sl::IS_INTERFACE);
  recipe.staticProperty("cChunkSize", &chunkSize);
  recipe.staticProperty("cFileClosed", &fileClosed);
  recipe.staticProperty("cReadAccess", &readAccess);
  recipe.staticProperty("cWriteAccess", &writeAccess);
  recipe.staticProperty("cCreateIfNotExists", &createIfNotExists);
  recipe.staticProperty("cTruncateUponOpening", &truncateUponOpening);
  recipe.method("closeRequest", sl::METHOD_REQUEST, &BlockDeviceStreamRMI::closeRequest);
  recipe.method("abortRequest", sl::METHOD_REQUEST | sl::METHOD_ANY_THREAD, &BlockDeviceStreamRMI::abortRequest);
  recipe.method("openAsyncRequest", sl::METHOD_REQUEST, &BlockDeviceStreamRMI::openAsyncRequest);
  recipe.method("readBlockRequest", sl::METHOD_REQUEST, &BlockDeviceStreamRMI::readBlockRequest);
  recipe.method("truncateRequest", sl::METHOD_REQUEST, &BlockDeviceStreamRMI::truncateRequest);
  recipe.method("writeBytesRequest", sl::METHOD_REQUEST, &BlockDeviceStreamRMI::writeBytesRequest);
  recipe.method("onOutputProgressEvent", sl::METHOD_EVENT, &BlockDeviceStreamRMI::onOutputProgressEvent);
  recipe.method("onIOErrorEvent", sl::METHOD_EVENT, &BlockDeviceStreamRMI::onIOErrorEvent);
  recipe.method("onIOResultEvent", sl::METHOD_EVENT, &BlockDeviceStreamRMI::onIOResultEvent);
  recipe.method("onReadBytesEvent", sl::METHOD_EVENT, &BlockDeviceStreamRMI::onReadBytesEvent);
  recipe.method("onClearCacheEvent", sl::METHOD_EVENT, &BlockDeviceStreamRMI::onClearCacheEvent);
}

void BlockDeviceStreamRMI::onFinishReflectionSetup(sl::TypeInfo* record)
{
  sl::IExternizable::onFinishReflectionSetup(record);
  // Every end of a stream travels under one wire type name.
  record->SetXmlName("FileStream");
}

// ---- tables -----------------------------------------------------------------------

std::uint32_t BlockDeviceStreamRMI::getOpenRequestEnum(std::int32_t accessMode)
{
  const bool read = (accessMode & cReadAccess) != 0;
  const bool write = (accessMode & cWriteAccess) != 0;
  if (read && write) return cOpenReadWriteRequest;
  if (write) return cOpenWriteRequest;
  return cOpenReadRequest;
}

const char* BlockDeviceStreamRMI::getOpenEventType(std::int32_t accessMode)
{
  const bool read = (accessMode & cReadAccess) != 0;
  const bool write = (accessMode & cWriteAccess) != 0;
  if (read && write) return service::events::openRdWrEvent;
  if (write) return service::events::openWrEvent;
  if (read) return service::events::openRdEvent;
  return service::events::closeEvent;
}

std::string BlockDeviceStreamRMI::createHash(const std::string& a, const std::string& b)
{
  std::string hash = b + "@" + a;
  std::replace(hash.begin(), hash.end(), '\\', '/');
  return hash;
}

// ---- requests: nothing here --------------------------------------------------------

void BlockDeviceStreamRMI::closeRequest(int) {}
void BlockDeviceStreamRMI::abortRequest(int, const std::set<int>&, bool) {}
void BlockDeviceStreamRMI::openAsyncRequest(int, hx::io::File::AccessMode) {}
void BlockDeviceStreamRMI::readBlockRequest(int, unsigned int) {}
void BlockDeviceStreamRMI::truncateRequest(int, unsigned int) {}
void BlockDeviceStreamRMI::writeBytesRequest(int, unsigned int, const hx::mem::MemoryAtomList&, bool) {}
void BlockDeviceStreamRMI::computeHashRequest(int, int, int) {}

// ---- issuing ---------------------------------------------------------------------------

int BlockDeviceStreamRMI::setRequestOutSequence(int id)
{
  WriteHold hold(*this);
  mOutstandingIds.insert(static_cast<std::uint32_t>(id));
  return id;
}

int BlockDeviceStreamRMI::setRequestOutSequence()
{
  return setRequestOutSequence(static_cast<int>(sl::AddressLabel::CreateTransactionId()));
}

void BlockDeviceStreamRMI::callOpen(int id, hx::io::File::AccessMode mode)
{
  bool mayJoin = false;
  const std::uint32_t code = getOpenRequestEnum(mode);
  {
    WriteHold hold(*this);
    if (getMaster() == nullptr) return;
    if (mOpenCount == mCloseCount) ++mOpenCount;
    ActionTracker& tracker = rootMaster()->actionTracker();
    std::uint32_t openHigh = 0;
    std::uint32_t closeHigh = 0;
    std::uint32_t abortHigh = 0;
    const bool openPending = tracker.has(openHigh, code);
    const bool closePending = tracker.has(closeHigh, cCloseRequest);
    const bool abortPending = tracker.has(abortHigh, cAbortRequest);
    mayJoin = (!closePending && !abortPending) ||
              (openPending && (!closePending || openHigh >= closeHigh) && (!abortPending || openHigh >= abortHigh));
    resetPendingCloseRequest();
  }
  setRequestOutSequence(id);
  if (mayJoin) {
    sequentialRequest(this, id, code, &BlockDeviceStreamRMI::openAsyncRequest,
                      &BlockDeviceStreamRMI::tryCachedOpenAsyncRequest, mode);
  } else {
    parallelRequest(this, id, code, &BlockDeviceStreamRMI::openAsyncRequest,
                    static_cast<bool (BlockDeviceStreamRMI::*)(int, hx::io::File::AccessMode)>(nullptr), mode);
  }
}

void BlockDeviceStreamRMI::callReadBlockRequest(int id, unsigned int block)
{
  if (getMaster() == nullptr) return;
  setRequestOutSequence(id);
  sequentialRequest(this, id, cReadBytesRequest + block, &BlockDeviceStreamRMI::readBlockRequest,
                    &BlockDeviceStreamRMI::tryCachedReadBlockRequest, block);
}

void BlockDeviceStreamRMI::callWriteBytesRequest(int id, unsigned int offset, const hx::mem::MemoryAtomList& bytes,
                                                 bool compressed)
{
  if (getMaster() == nullptr) return;
  setRequestOutSequence(id);
  parallelRequest(this, id, cWriteBytesRequest, &BlockDeviceStreamRMI::writeBytesRequest,
                  static_cast<bool (BlockDeviceStreamRMI::*)(int, unsigned int, const hx::mem::MemoryAtomList&,
                                                             bool)>(nullptr),
                  offset, bytes, compressed);
}

void BlockDeviceStreamRMI::callTruncateRequest(int id, unsigned int length)
{
  if (getMaster() == nullptr) return;
  setRequestOutSequence(id);
  parallelRequest(this, id, cTruncateRequest, &BlockDeviceStreamRMI::truncateRequest,
                  static_cast<bool (BlockDeviceStreamRMI::*)(int, unsigned int)>(nullptr), length);
}

void BlockDeviceStreamRMI::callComputeHashRequest(int id, int a, int b)
{
  if (getMaster() == nullptr) return;
  setRequestOutSequence(id);
  parallelRequest(this, id, cComputeHashRequest, &BlockDeviceStreamRMI::computeHashRequest,
                  static_cast<bool (BlockDeviceStreamRMI::*)(int, int, int)>(nullptr), a, b);
}

int BlockDeviceStreamRMI::callCloseRequest(int id)
{
  {
    WriteHold hold(*this);
    if (mCloseCount >= mOpenCount) return -1;
    mCloseBarrier = mOutstandingIds.empty() ? -1 : static_cast<std::int32_t>(*mOutstandingIds.rbegin());
    mDeferredClose = -1;
    mDeferredCloseRequest = id;
    ++mCloseCount;
  }
  setRequestOutSequence(id);
  parallelRequest(this, id, cCloseRequest, &BlockDeviceStreamRMI::closeRequest,
                  &BlockDeviceStreamRMI::scheduleCloseRequest);
  return id;
}

void BlockDeviceStreamRMI::callAbortRequest(BlockDeviceStreamRMI*, int id, const std::set<int>& ids, bool all)
{
  std::set<std::uint32_t> spent;
  rootMaster()->actionTracker().eraseActions(static_cast<ObjectProxyLCI*>(this), all ? nullptr : &ids, &spent);
  {
    WriteHold hold(*this);
    if (all) {
      mOutstandingIds.clear();
    } else {
      for (int listed : ids) mOutstandingIds.erase(static_cast<std::uint32_t>(listed));
    }
  }
  setRequestOutSequence(id);
  parallelRequest(this, id, cAbortRequest, &BlockDeviceStreamRMI::abortRequest,
                  &BlockDeviceStreamRMI::tryHandleAbortRequest, toIntSet(spent), all);
}

void BlockDeviceStreamRMI::sendIOErrorEvent(int id, hx::ErrorID error)
{
  int idArg = id;
  std::string name = service::events::ioErrorEvent;
  std::ostringstream named;
  named << error;
  std::string text = named.str();
  int code = static_cast<int>(error);
  EVENT_PROPERTIES properties = service::events::NO_PROPERTIES;
  sl::ArgContainer args;
  args.mArgs[0] = &idArg;
  args.mArgs[1] = &name;
  args.mArgs[2] = &text;
  args.mArgs[3] = &code;
  args.mArgs[4] = &properties;
  args.mCount = 5;
  rawInvoke("onIOErrorEvent", args);
}

void BlockDeviceStreamRMI::resultEvent(int id, const std::string& name, hx::ErrorID result)
{
  int idArg = id;
  std::string nameArg = name;
  hx::ErrorID resultArg = result;
  sl::ArgContainer args;
  args.mArgs[0] = &idArg;
  args.mArgs[1] = &nameArg;
  args.mArgs[2] = &resultArg;
  args.mCount = 3;
  rawInvoke("onIOResultEvent", args);
}

// ---- local answers -------------------------------------------------------------------------

bool BlockDeviceStreamRMI::tryCachedOpenAsyncRequest(int transactionId, hx::io::File::AccessMode mode)
{
  std::uint32_t openMode = 0;
  {
    ReadHold hold(*this);
    openMode = mOpenMode;
  }
  if ((openMode & (cReadAccess | cWriteAccess)) == 0) return false;
  if ((mode & cTruncateUponOpening) != 0) {
    sendIOErrorEvent(transactionId, hx::sl_ObjectInUse);
    return true;
  }
  const std::uint32_t wanted = static_cast<std::uint32_t>(mode) & (cReadAccess | cWriteAccess);
  if ((wanted & openMode) != wanted) return false;
  resultEvent(transactionId, getOpenEventType(static_cast<std::int32_t>(openMode)), hx::NoError);
  return true;
}

bool BlockDeviceStreamRMI::tryCachedReadBlockRequest(int transactionId, unsigned int block)
{
  const SmartPtr<DataChunk> chunk = mCache.find(block);
  if (chunk == nullptr) return false;
  mCache.touch(block);
  const auto properties = static_cast<EVENT_PROPERTIES>(
      chunk->mComplete ? (service::events::FIRST_PIECE | service::events::LAST_PIECE | service::events::FROM_CACHE)
                       : (service::events::FIRST_PIECE | service::events::FROM_CACHE));
  onReadBytesEvent(transactionId, static_cast<int>(block), chunk->mData, chunk->mCompressed, properties);
  return true;
}

bool BlockDeviceStreamRMI::scheduleCloseRequest(int transactionId)
{
  auto* requester = dynamic_cast<BlockDeviceStreamRMI*>(currentRequester());
  if (requester == nullptr) requester = this;
  bool anotherOpen = false;
  for (auto& [slave, hold] : slavesHeld()) {
    (void)hold;
    if (auto* other = dynamic_cast<BlockDeviceStreamRMI*>(slave)) anotherOpen = anotherOpen || other->isOpen();
  }
  if (!anotherOpen) {
    WriteHold hold(*requester);
    requester->mCloseBarrier = -1;
    requester->mDeferredClose = -1;
    return false;
  }
  {
    WriteHold hold(*requester);
    const bool waits = !requester->mOutstandingIds.empty() && requester->mCloseBarrier >= 0 &&
                       *requester->mOutstandingIds.begin() <= static_cast<std::uint32_t>(requester->mCloseBarrier);
    if (waits) {
      requester->mDeferredClose = transactionId;
      return true;
    }
    requester->mCloseBarrier = -1;
    requester->mDeferredClose = -1;
  }
  int id = transactionId;
  const std::string name = service::events::closeEvent;
  const hx::ErrorID result = hx::NoError;
  processEvent(&BlockDeviceStreamRMI::onIOResultEvent, id, false, true, name, result);
  return true;
}

bool BlockDeviceStreamRMI::tryHandleAbortRequest(int transactionId, const std::set<int>& ids, bool)
{
  if (!ids.empty()) return false;
  resultEvent(transactionId, service::events::cancelEvent, hx::hx_UserCanceldAction);
  return true;
}

// ---- events ------------------------------------------------------------------------------------

bool BlockDeviceStreamRMI::relays() const
{
  return (getWorkBehaviour() & (sl::IS_SERVER | sl::IS_PROXY)) != 0;
}

void BlockDeviceStreamRMI::markCloseCheckDue()
{
  auto* root = static_cast<BlockDeviceStreamRMI*>(rootMaster());
  WriteHold hold(*root);
  root->mCloseCheckDue = true;
}

void BlockDeviceStreamRMI::setApprovedSequence(int wireId, int requestId)
{
  if (wireId == -1) return;
  WriteHold hold(*this);
  mAcceptedWireId = wireId;
  mAcceptedRequestId = requestId;
}

void BlockDeviceStreamRMI::setEventInSequence(int requestId, bool final)
{
  if (requestId == -1) return;
  WriteHold hold(*this);
  mLastEventId = requestId;
  if (final) mOutstandingIds.erase(static_cast<std::uint32_t>(requestId));
}

template <class... P, class... A>
bool BlockDeviceStreamRMI::acceptEvent(void (BlockDeviceStreamRMI::*method)(int, P...), int& id, bool final,
                                       const A&... args)
{
  const int incoming = id;
  mAcceptedHere = false;
  mAcceptedHereId = -1;
  if (!processEvent(method, id, false, final, args...)) return false;
  setApprovedSequence(incoming, id);
  setEventInSequence(id, final);
  mAcceptedHere = true;
  mAcceptedHereId = id;
  if (relays()) {
    int lastId = -1;
    {
      ReadHold hold(*this);
      lastId = id == -1 ? -1 : mLastEventId;
    }
    remoteInvoke(sl::AddressLabel(), method, lastId, args...);
  }
  markCloseCheckDue();
  return true;
}

void BlockDeviceStreamRMI::onIOResultEvent(int id, const std::string& name, hx::ErrorID result)
{
  const hx::smart_ptr::HoldAlive keep = holdIfAlive(this);
  int requestId = id;
  const int incoming = id;
  mAcceptedHere = false;
  mAcceptedHereId = -1;
  const bool accepted = processEvent(&BlockDeviceStreamRMI::onIOResultEvent, requestId, false, true, name, result);
  if (!accepted && isSlave()) return;
  bool doReset = false;
  {
    WriteHold hold(*this);
    const bool master = !isSlave();
    std::uint32_t mode = mOpenMode;
    bool known = true;
    if (name == service::events::openRdEvent) {
      mode = cReadAccess;
    } else if (name == service::events::openWrEvent) {
      mode = cWriteAccess;
    } else if (name == service::events::openRdWrEvent) {
      mode = cReadAccess | cWriteAccess;
    } else if (name == service::events::closeEvent) {
      mOpenMode = 0;
      known = false;
      if (requestId == -1) {
        doReset = true;
      } else if (requestId == mCloseBarrier) {
        mCloseBarrier = -1;
        mDeferredClose = -1;
      }
    } else {
      known = false;
    }
    if (known) mOpenMode = master ? (mOpenMode | mode) : mode;
  }
  if (doReset) reset();
  if (!accepted) return;
  setApprovedSequence(incoming, requestId);
  setEventInSequence(requestId, true);
  mAcceptedHere = true;
  mAcceptedHereId = requestId;
  if (relays()) {
    remoteInvoke(sl::AddressLabel(), &BlockDeviceStreamRMI::onIOResultEvent, requestId == -1 ? -1 : mLastEventId,
                 name, result);
  }
  markCloseCheckDue();
}

void BlockDeviceStreamRMI::onIOErrorEvent(int id, const std::string& name, const std::string& text, int code,
                                          EVENT_PROPERTIES properties)
{
  const hx::smart_ptr::HoldAlive keep = holdIfAlive(this);
  acceptEvent(&BlockDeviceStreamRMI::onIOErrorEvent, id, true, name, text, code, properties);
}

void BlockDeviceStreamRMI::onOutputProgressEvent(int id, const std::string& name, unsigned long remaining,
                                                 unsigned long done, EVENT_PROPERTIES properties)
{
  const hx::smart_ptr::HoldAlive keep = holdIfAlive(this);
  WriteHold hold(*this);
  const auto cleared = static_cast<EVENT_PROPERTIES>(properties & ~service::events::FROM_CACHE);
  // A write answered by several progress events stays pending until its
  // last one, so that its requester's id is released only then.
  acceptEvent(&BlockDeviceStreamRMI::onOutputProgressEvent, id, (properties & cFinalBits) != 0, name, remaining,
              done, cleared);
}

void BlockDeviceStreamRMI::onReadBytesEvent(int id, int block, const hx::mem::MemoryAtomList& data, bool compressed,
                                            EVENT_PROPERTIES properties)
{
  const hx::smart_ptr::HoldAlive keep = holdIfAlive(this);
  if (isMaster()) {
    WriteHold hold(*this);
    const auto index = static_cast<std::uint32_t>(block);
    if ((properties & service::events::FROM_CACHE) != 0) {
      mCache.touch(index);
    } else {
      addInstanceSize(mCache.append(index, data, compressed, (properties & service::events::FIRST_PIECE) != 0,
                                    (properties & service::events::LAST_PIECE) != 0));
    }
    touch();
  }
  const int incoming = id;
  int requestId = id;
  const auto cleared = static_cast<EVENT_PROPERTIES>(properties & ~service::events::FROM_CACHE);
  mAcceptedHere = false;
  mAcceptedHereId = -1;
  const bool final = (properties & cFinalBits) != 0;
  if (!processEvent(&BlockDeviceStreamRMI::onReadBytesEvent, requestId, false, final, block, data, compressed,
                    cleared))
    return;
  setApprovedSequence(incoming, requestId);
  setEventInSequence(requestId, final);
  mAcceptedHere = true;
  mAcceptedHereId = requestId;
  if (relays()) {
    remoteInvoke(sl::AddressLabel(), &BlockDeviceStreamRMI::onReadBytesEvent, requestId == -1 ? -1 : mLastEventId,
                 block, data, compressed, properties);
  }
  markCloseCheckDue();
}

void BlockDeviceStreamRMI::onClearCacheEvent()
{
  const hx::smart_ptr::HoldAlive keep = holdIfAlive(this);
  WriteHold hold(*this);
  if (isMaster()) addInstanceSize(-static_cast<std::int64_t>(mCache.clear()));
  if (relays()) remoteInvoke(sl::AddressLabel(), &BlockDeviceStreamRMI::onClearCacheEvent);
  for (auto& [slave, held] : slavesHeld()) {
    (void)held;
    if (auto* other = dynamic_cast<BlockDeviceStreamRMI*>(slave)) other->onClearCacheEvent();
  }
  markCloseCheckDue();
}

// ---- deferred close ---------------------------------------------------------------------------

void BlockDeviceStreamRMI::onFinishInvokeEvent(sl::IExternizable*, const std::string&)
{
  {
    ReadHold hold(*this);
    if (!mCloseCheckDue) return;
  }
  for (auto& [slave, held] : slavesHeld()) {
    (void)held;
    if (auto* other = dynamic_cast<BlockDeviceStreamRMI*>(slave)) other->tryPendingClose();
  }
  tryPendingClose();
  WriteHold hold(*this);
  mCloseCheckDue = false;
}

void BlockDeviceStreamRMI::tryPendingClose()
{
  int transaction = -1;
  {
    WriteHold hold(*this);
    if (mCloseBarrier == -1 || mDeferredClose == -1) return;
    if (!mOutstandingIds.empty() && *mOutstandingIds.begin() <= static_cast<std::uint32_t>(mCloseBarrier)) return;
    transaction = mDeferredClose;
    mCloseBarrier = -1;
    mDeferredClose = -1;
  }
  ObjectProxyLCI* master = getMaster();
  if (master == nullptr) {
    resultEvent(transaction, service::events::closeEvent, hx::NoError);
    return;
  }
  auto* root = dynamic_cast<BlockDeviceStreamRMI*>(master);
  if (root == nullptr) return;
  const hx::smart_ptr::HoldAlive keep = holdIfAlive(root);
  const std::string name = service::events::closeEvent;
  const hx::ErrorID result = hx::NoError;
  root->processEvent(&BlockDeviceStreamRMI::onIOResultEvent, transaction, false, true, name, result);
}

void BlockDeviceStreamRMI::resetPendingCloseRequest()
{
  WriteHold hold(*this);
  if (mCloseBarrier == -1) return;
  if (mDeferredClose != -1 && mDeferredCloseRequest != -1) {
    const std::set<int> ids{mDeferredCloseRequest};
    rootMaster()->actionTracker().eraseActions(static_cast<ObjectProxyLCI*>(this), &ids, nullptr);
  }
  mCloseBarrier = -1;
  mDeferredClose = -1;
}

// ---- state -------------------------------------------------------------------------------------

void BlockDeviceStreamRMI::reset()
{
  WriteHold hold(*this);
  if (!isSlave()) mActionTracker.clear();
  mOutstandingIds.clear();
  mAcceptedWireId = -1;
  mAcceptedRequestId = -1;
  mLastEventId = -1;
  mCloseBarrier = -1;
  mDeferredClose = -1;
  mDeferredCloseRequest = -1;
  mOpenCount = 0;
  mCloseCount = 0;
  mCloseCheckDue = false;
}

bool BlockDeviceStreamRMI::isOpen() const
{
  ReadHold hold(*this);
  return mOpenCount > mCloseCount;
}

std::uint32_t BlockDeviceStreamRMI::openMode() const
{
  ReadHold hold(*this);
  return mOpenMode;
}

std::uint32_t BlockDeviceStreamRMI::openCount() const
{
  ReadHold hold(*this);
  return mOpenCount;
}

std::uint32_t BlockDeviceStreamRMI::closeCount() const
{
  ReadHold hold(*this);
  return mCloseCount;
}

std::set<std::uint32_t> BlockDeviceStreamRMI::outstandingIds() const
{
  ReadHold hold(*this);
  return mOutstandingIds;
}

void BlockDeviceStreamRMI::freeContent(std::uint32_t bytes)
{
  WriteHold hold(*this);
  addInstanceSize(-static_cast<std::int64_t>(mCache.freeContent(bytes)));
}

void BlockDeviceStreamRMI::syncWith(const ObjectProxyLCI*) {}

void BlockDeviceStreamRMI::removeSlave(ObjectProxyLCI* slave)
{
  std::set<std::uint32_t> spent;
  std::size_t removed = 0;
  {
    WriteHold hold(*this);
    removed = rootMaster()->actionTracker().eraseActions(slave, nullptr, &spent);
    BasicObjectProxy<sl::IExternizable>::removeSlave(slave);
  }
  if (removed == 0) return;
  const int id = setRequestOutSequence();
  parallelRequest(this, id, cAbortRequest, &BlockDeviceStreamRMI::abortRequest,
                  static_cast<bool (BlockDeviceStreamRMI::*)(int, const std::set<int>&, bool)>(nullptr),
                  toIntSet(spent), false);
}

void BlockDeviceStreamRMI::onObjectHomeDisconnected(hx::ErrorID error)
{
  const hx::smart_ptr::HoldAlive keep = holdIfAlive(this);
  if (!isSlave()) onIOResultEvent(-1, service::events::closeEvent, error);
  BasicObjectProxy<sl::IExternizable>::onObjectHomeDisconnected(error);
}

void BlockDeviceStreamRMI::onClientsChangingSubscribtion(bool stillSubscribed)
{
  sl::IExternizable::onClientsChangingSubscribtion(stillSubscribed);
  if (stillSubscribed || !isOpen()) return;
  callAbortRequest(nullptr, static_cast<int>(sl::AddressLabel::CreateTransactionId()), {}, true);
  callCloseRequest(static_cast<int>(sl::AddressLabel::CreateTransactionId()));
}

}  // namespace service::block_device
