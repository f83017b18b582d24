#include "presentation/SerializationContext.h"

#include "presentation/AddressLabel.h"
#include "presentation/IExternizable.h"
#include "presentation/RPC_Server.h"
#include "threading/ThreadEvent.h"

#include <atomic>

namespace sl {

namespace pthread {

// The calling thread's context. The generation guards against a slot that
// outlived Exit: a slot of an older generation reads as empty.
struct ContextSlot {
  SerializationContext* mContext = nullptr;
  unsigned mGeneration = 0;
};
thread_local ContextSlot g_SerializationContextThreadIndex;

}  // namespace pthread

namespace {

std::atomic<unsigned> gGeneration{1};

// Threads the foundation did not start raise no end signal; this removes
// their context when the thread's locals are destroyed.
struct ThreadEndCleanup {
  bool mArmed = false;
  ~ThreadEndCleanup()
  {
    if (mArmed) ThreadSpecificSerializationContext::ManageThreadStates(pthread_self(), hx::threading::Thread::STATE_FINISHED);
  }
};
thread_local ThreadEndCleanup gThreadEndCleanup;

}  // namespace

// Never destroyed, so threads that end while the process exits still find it.
ThreadSpecificSerializationContext::Map& ThreadSpecificSerializationContext::mSharedSerializationContextManager =
    *new ThreadSpecificSerializationContext::Map;
int ThreadSpecificSerializationContext::mInitCalls = 0;

SerializationContext::~SerializationContext()
{
  for (hx::StatBitArray* array : mBitArrayPool) delete array;
}

SerializationContext& SerializationContext::GetSerializationContext()
{
  pthread::ContextSlot& slot = pthread::g_SerializationContextThreadIndex;
  while (slot.mContext == nullptr || slot.mGeneration != gGeneration.load(std::memory_order_acquire)) {
    ThreadSpecificSerializationContext::ManageThreadStates(pthread_self(), hx::threading::Thread::STATE_RUNNING);
  }
  return *slot.mContext;
}

const IExternizable* SerializationContext::GetCurrentObject()
{
  const auto& stack = GetSerializationContext().mObjectStack;
  return stack.empty() ? nullptr : stack.back();
}

const IExternizable* SerializationContext::GetCurrentParent(const IExternizable* object)
{
  const auto& stack = GetSerializationContext().mObjectStack;
  if (stack.empty()) return nullptr;
  if (stack.back() != object) return stack.back();
  return stack.size() > 1 ? stack[stack.size() - 2] : nullptr;
}

int SerializationContext::GetNumberParents(const IExternizable* object)
{
  const auto& stack = GetSerializationContext().mObjectStack;
  if (stack.empty()) return -1;
  if (stack.back() != object) return static_cast<int>(stack.size()) - 1;
  return stack.size() > 1 ? static_cast<int>(stack.size()) - 2 : -1;
}

int SerializationContext::hasObjectInParentContextStack(const IExternizable* object) const
{
  for (std::size_t i = mObjectStack.size(); i > 0; --i) {
    if (mObjectStack[i - 1] == object) return static_cast<int>(mObjectStack.size() - i);
  }
  return -1;
}

XmlMessage* SerializationContext::PushSerializingMessage()
{
  if (mWritingPool.size() == static_cast<std::size_t>(mWritingDepth)) mWritingPool.emplace_back(new XmlMessage());
  XmlMessage* message = mWritingPool[mWritingDepth].get();
  message->Clear();
  ++mWritingDepth;
  return message;
}

XmlMessage* SerializationContext::PushSerializingMessage(const AddressLabel* label)
{
  XmlMessage* message = PushSerializingMessage();
  message->incrementLabelCount();
  message->setDestinationLabel(const_cast<AddressLabel*>(label));
  return message;
}

XmlMessage* SerializationContext::PushDeserializingMessage(const hx::mem::MemoryAtomList& xml,
                                                           const hx::mem::MemoryAtomList& binary,
                                                           const hx::smart_ptr::SmartPtr<TypeRepository>& repository)
{
  if (mReadingPool.size() == static_cast<std::size_t>(mReadingDepth)) mReadingPool.emplace_back(new XmlMessage());
  XmlMessage* message = mReadingPool[mReadingDepth].get();
  message->Initialize(xml, binary, repository);
  ++mReadingDepth;
  return message;
}

hx::StatBitArray* SerializationContext::PushStatBitArray(unsigned int bits)
{
  if (mBitArrayWidth < bits) {
    mBitArrayWidth = (bits + 63u) / 64u * 64u;
    mBitArrayRows = 1;
  }
  const hx::Point size(static_cast<std::int32_t>(mBitArrayWidth), static_cast<std::int32_t>(mBitArrayRows));
  if (mBitArrayPool.size() == mBitArraysInUse) mBitArrayPool.push_back(new hx::StatBitArray(size));
  hx::StatBitArray* array = mBitArrayPool[mBitArraysInUse];
  array->Reset();
  array->Resize(size);
  ++mBitArraysInUse;
  return array;
}

void ThreadSpecificSerializationContext::ManageThreadStates(pthread_t thread, hx::threading::Thread::State state)
{
  Map& map = mSharedSerializationContextManager;
  if (state == hx::threading::Thread::STATE_RUNNING) {
    map.lock();
    // Entries of a std::map never move, so the slot may keep the address.
    SerializationContext& context = map[thread];
    map.unlock();
    pthread::g_SerializationContextThreadIndex = {&context, gGeneration.load(std::memory_order_acquire)};
    if (pthread_equal(thread, pthread_self())) gThreadEndCleanup.mArmed = true;
  } else if (state == hx::threading::Thread::STATE_FINISHED) {
    map.lock();
    map.erase(thread);
    map.unlock();
    if (pthread_equal(thread, pthread_self())) pthread::g_SerializationContextThreadIndex = {};
  }
}

void ThreadSpecificSerializationContext::Init()
{
  Map& map = mSharedSerializationContextManager;
  map.lock();
  ++mInitCalls;
  map.unlock();
  hx::threading::GetThreadEvent().connect(&ManageThreadStates);
  ManageThreadStates(pthread_self(), hx::threading::Thread::STATE_RUNNING);
}

void ThreadSpecificSerializationContext::Exit()
{
  Map& map = mSharedSerializationContextManager;
  map.lock();
  gGeneration.fetch_add(1, std::memory_order_acq_rel);
  map.clear();
  --mInitCalls;
  map.unlock();
  pthread::g_SerializationContextThreadIndex = {};
}

std::size_t ThreadSpecificSerializationContext::size()
{
  Map& map = mSharedSerializationContextManager;
  map.lock();
  const std::size_t n = map.size();
  map.unlock();
  return n;
}

bool ThreadSpecificSerializationContext::contains(pthread_t thread)
{
  Map& map = mSharedSerializationContextManager;
  map.lock();
  const bool found = map.count(thread) != 0;
  map.unlock();
  return found;
}

DeserializingMessageContext::DeserializingMessageContext(hx::smart_ptr::SmartPtr<SerialScatterGather>& package,
                                                         const hx::smart_ptr::SmartPtr<TypeRepository>& repository)
    : mMessage(SerializationContext::GetSerializationContext().PushDeserializingMessage(package->mXml,
                                                                                        package->mBinary, repository))
{
}

DeserializingMessageContext::~DeserializingMessageContext()
{
  SerializationContext::GetSerializationContext().PopDeserializingMessage();
}

StatBitArrayContext::StatBitArrayContext(unsigned int bits)
    : mArray(SerializationContext::GetSerializationContext().PushStatBitArray(bits))
{
}

StatBitArrayContext::~StatBitArrayContext() { SerializationContext::GetSerializationContext().PopStatBitArray(); }

}  // namespace sl

namespace sl {

void SerializationContext::PushCurrentRPC_Server(const hx::smart_ptr::SmartPtr<RPC_Server>& server, bool sending)
{
  mServerStack.emplace_back(server, sending);
}

void SerializationContext::PopCurrentRPC_Server() { mServerStack.pop_back(); }

hx::smart_ptr::SmartPtr<RPC_Server> SerializationContext::GetCurrentRPC_Server() const
{
  return mServerStack.empty() ? hx::smart_ptr::SmartPtr<RPC_Server>() : mServerStack.back().first;
}

bool SerializationContext::IsRPC_ServerReceiving()
{
  const auto& stack = GetSerializationContext().mServerStack;
  return !stack.empty() && !stack.back().second;
}

IExternizableAndRpcServerContext::IExternizableAndRpcServerContext(IExternizable* object, bool sending)
{
  SerializationContext& context = SerializationContext::GetSerializationContext();
  context.PushCurrentObject(object);
  context.PushCurrentRPC_Server(object != nullptr ? object->mRpcServer : hx::smart_ptr::SmartPtr<RPC_Server>(),
                                sending);
}

IExternizableAndRpcServerContext::IExternizableAndRpcServerContext(const hx::smart_ptr::SmartPtr<RPC_Server>& server,
                                                                   IExternizable* object, bool sending)
{
  SerializationContext& context = SerializationContext::GetSerializationContext();
  context.PushCurrentObject(object);
  context.PushCurrentRPC_Server(server, sending);
}

IExternizableAndRpcServerContext::~IExternizableAndRpcServerContext()
{
  SerializationContext& context = SerializationContext::GetSerializationContext();
  context.PopCurrentRPC_Server();
  context.PopCurrentObject();
}

RPC_ServerContext::RPC_ServerContext(const hx::smart_ptr::SmartPtr<RPC_Server>& server, bool sending, RPC_Server*)
{
  SerializationContext::GetSerializationContext().PushCurrentRPC_Server(server, sending);
}

RPC_ServerContext::~RPC_ServerContext() { SerializationContext::GetSerializationContext().PopCurrentRPC_Server(); }

}  // namespace sl
