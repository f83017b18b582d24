#pragma once
// sl::SerializationContext: the per-thread record of where the thread
// stands in the recursion of writing, reading and invoking: the objects in
// work, the channel a received call came from, and pooled messages and bit
// arrays indexed by nesting depth. sl::ThreadSpecificSerializationContext
// keeps one context per thread in a process-wide map.
//
// A context is used only by its own thread and is not locked; the map is
// touched under its re-entrant lock only when a thread first reaches its
// context, when a thread ends and at Init/Exit. Pushes and pops are not
// checked: callers keep them balanced, normally through the scope guards
// below. Nothing here reports errors.
#include "graphic/StatBitArray.h"
#include "mem/MemoryAtomList.h"
#include "presentation/SerialScatterGather.h"
#include "presentation/XmlMessage.h"
#include "delegate/SmartPtr.h"
#include "threading/CreateLockableType.h"
#include "threading/Thread.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <pthread.h>

namespace sl {

class AddressLabel;
class IExternizable;
class RPC_Server;
class TypeRepository;

class SerializationContext {
public:
  SerializationContext() = default;
  SerializationContext(const SerializationContext&) = delete;
  SerializationContext& operator=(const SerializationContext&) = delete;
  ~SerializationContext();

  // The calling thread's context, made on first use.
  static SerializationContext& GetSerializationContext();

  // Objects.
  void PushCurrentObject(const IExternizable* object) { mObjectStack.push_back(object); }
  void PopCurrentObject() { mObjectStack.pop_back(); }
  static const IExternizable* GetCurrentObject();
  // Null for an empty stack; the entry below the top when the top is
  // `object` (null when it is the only one); the top otherwise.
  static const IExternizable* GetCurrentParent(const IExternizable* object);
  // The position from the bottom of the entry GetCurrentParent returns, or -1.
  static int GetNumberParents(const IExternizable* object);
  // The distance from the top of the innermost entry equal to `object`, or -1.
  int hasObjectInParentContextStack(const IExternizable* object) const;

  // Servers: the server the thread works for, and whether it sends (a call
  // stub writing) or receives (the server dispatching a received message).
  void PushCurrentRPC_Server(const hx::smart_ptr::SmartPtr<RPC_Server>& server, bool sending);
  void PopCurrentRPC_Server();
  // The top server, or an empty pointer.
  hx::smart_ptr::SmartPtr<RPC_Server> GetCurrentRPC_Server() const;
  // True when the top entry was pushed as receiving.
  static bool IsRPC_ServerReceiving();

  // Channels: the channel the call being executed came from.
  void PushChannel(std::int32_t channel) { mChannelStack.push_back(channel); }
  void PopChannel() { mChannelStack.pop_back(); }
  // The top of the channel stack, or -2 when it is empty.
  std::int32_t GetCurrentChannel() const { return mChannelStack.empty() ? -2 : mChannelStack.back(); }

  // Messages: the pooled message of the current depth, cleared (writing) or
  // initialised from the parts (reading).
  XmlMessage* PushSerializingMessage();
  XmlMessage* PushSerializingMessage(const AddressLabel* label);
  void PopSerializingMessage() { --mWritingDepth; }
  XmlMessage* PushDeserializingMessage(const hx::mem::MemoryAtomList& xml, const hx::mem::MemoryAtomList& binary,
                                       const hx::smart_ptr::SmartPtr<TypeRepository>& repository);
  void PopDeserializingMessage() { --mReadingDepth; }

  // Bit arrays: a cleared array at least `bits` wide (rounded up to 64);
  // the width of the pool only grows.
  hx::StatBitArray* PushStatBitArray(unsigned int bits);
  void PopStatBitArray() { --mBitArraysInUse; }

  std::vector<const IExternizable*> mObjectStack;
  std::vector<std::int32_t> mChannelStack;
  std::vector<std::pair<hx::smart_ptr::SmartPtr<RPC_Server>, bool>> mServerStack;
  std::vector<hx::smart_ptr::SmartPtr<XmlMessage>> mWritingPool;
  std::vector<hx::smart_ptr::SmartPtr<XmlMessage>> mReadingPool;
  std::int32_t mWritingDepth = 0;
  std::int32_t mReadingDepth = 0;
  std::vector<hx::StatBitArray*> mBitArrayPool;
  std::uint32_t mBitArraysInUse = 0;
  std::uint32_t mBitArrayWidth = 0;
  std::uint32_t mBitArrayRows = 0;
};

class ThreadSpecificSerializationContext {
public:
  using Map = hx::threading::CreateLockableType<std::map<pthread_t, SerializationContext>>;

  // State STATE_RUNNING: the calling thread's slot is set to the entry of
  // `thread` (made when missing); STATE_FINISHED: the entry of `thread` is
  // removed; other states: nothing.
  static void ManageThreadStates(pthread_t thread, hx::threading::Thread::State state);
  // Connects to the thread signal and gives the calling thread its context.
  static void Init();
  // Removes every context and invalidates every thread's slot.
  static void Exit();
  // The number of contexts in the map.
  static std::size_t size();
  static bool contains(pthread_t thread);

  static Map& mSharedSerializationContextManager;
  static int mInitCalls;
};

// Pushes the reading message of the current depth, initialised from the
// buffer's parts, and pops it when it ends.
class DeserializingMessageContext {
public:
  DeserializingMessageContext(hx::smart_ptr::SmartPtr<SerialScatterGather>& package,
                              const hx::smart_ptr::SmartPtr<TypeRepository>& repository);
  DeserializingMessageContext(const DeserializingMessageContext&) = delete;
  DeserializingMessageContext& operator=(const DeserializingMessageContext&) = delete;
  ~DeserializingMessageContext();
  XmlMessage* message() const { return mMessage; }

private:
  XmlMessage* mMessage;
};

// Pushes the object, then its own server (or the given one) as the thread's
// current server, and pops both when it ends.
class IExternizableAndRpcServerContext {
public:
  IExternizableAndRpcServerContext(IExternizable* object, bool sending);
  IExternizableAndRpcServerContext(const hx::smart_ptr::SmartPtr<RPC_Server>& server, IExternizable* object,
                                   bool sending);
  IExternizableAndRpcServerContext(const IExternizableAndRpcServerContext&) = delete;
  IExternizableAndRpcServerContext& operator=(const IExternizableAndRpcServerContext&) = delete;
  ~IExternizableAndRpcServerContext();
};

// Pushes a server (may be empty) as the thread's current server for a scope.
class RPC_ServerContext {
public:
  RPC_ServerContext(const hx::smart_ptr::SmartPtr<RPC_Server>& server, bool sending, RPC_Server* unused = nullptr);
  RPC_ServerContext(const RPC_ServerContext&) = delete;
  RPC_ServerContext& operator=(const RPC_ServerContext&) = delete;
  ~RPC_ServerContext();
};

// Pushes a pooled bit array of at least the given width and pops it when it ends.
class StatBitArrayContext {
public:
  explicit StatBitArrayContext(unsigned int bits);
  StatBitArrayContext(const StatBitArrayContext&) = delete;
  StatBitArrayContext& operator=(const StatBitArrayContext&) = delete;
  ~StatBitArrayContext();
  hx::StatBitArray* array() const { return mArray; }

private:
  hx::StatBitArray* mArray;
};

// Pops the writing message of the current depth when it ends.
class SerializingMessageContext {
public:
  SerializingMessageContext() : mMessage(SerializationContext::GetSerializationContext().PushSerializingMessage()) {}
  SerializingMessageContext(const SerializingMessageContext&) = delete;
  SerializingMessageContext& operator=(const SerializingMessageContext&) = delete;
  ~SerializingMessageContext() { SerializationContext::GetSerializationContext().PopSerializingMessage(); }
  XmlMessage* message() const { return mMessage; }

private:
  XmlMessage* mMessage;
};

namespace detail {
template <class T>
void writeValue(Message& message, const T& value);
template <class T>
void readValue(Message& message, T& value);
}  // namespace detail

// The value written into a pooled message, as a serial buffer.
template <class T>
hx::smart_ptr::SmartPtr<SerialScatterGather> asUrpXml(const T& value)
{
  SerializingMessageContext scope;
  detail::writeValue(*scope.message(), value);
  return scope.message()->GetBinaryPackage();
}

// The value read from the two parts into `value`.
template <class T>
void asNative(T& value, const hx::mem::MemoryAtomList& xml, const hx::mem::MemoryAtomList& binary,
              const hx::smart_ptr::SmartPtr<TypeRepository>& repository)
{
  SerializationContext& context = SerializationContext::GetSerializationContext();
  XmlMessage* message = context.PushDeserializingMessage(xml, binary, repository);
  struct Pop {
    SerializationContext& context;
    ~Pop() { context.PopDeserializingMessage(); }
  } pop{context};
  detail::readValue(*message, value);
}

// As above from a zero-terminated XML text and `length` binary bytes.
template <class T>
void asNative(T& value, const char* xml, const void* binary, unsigned int length,
              const hx::smart_ptr::SmartPtr<TypeRepository>& repository)
{
  const hx::mem::MemoryAtomList xmlPart(xml, xml == nullptr ? 0u : static_cast<unsigned>(std::strlen(xml)));
  const hx::mem::MemoryAtomList binaryPart(binary, binary == nullptr ? 0u : length);
  asNative(value, xmlPart, binaryPart, repository);
}

// The printed text of the value written into a fresh message.
template <class T>
std::string asXmlString(const T& value)
{
  hx::smart_ptr::SmartPtr<XmlMessage> message(new XmlMessage());
  detail::writeValue(*message, value);
  std::ostringstream os;
  message->operator<<(os);
  return os.str();
}

}  // namespace sl

#include "Reflection.h"

namespace sl::detail {
template <class T>
void writeValue(Message& message, const T& value)
{
  RpcProperty<T>::serialize(message, const_cast<T*>(&value));
}
template <class T>
void readValue(Message& message, T& value)
{
  RpcProperty<T>::deserialize(&value, message);
}
}  // namespace sl::detail
