#pragma once
// sl::AddressLabel: where one outgoing remote call goes: the target's object
// path and method name, the channels of the sending server's multiplexer
// that get the message (one channel, all channels (-1) or a set of channels,
// minus one excluded channel, restricted to channels of given connector
// behaviours), the method's attributes and its transport properties.
// Remote invocation fills method and path (AddMethod) and completes the
// destinations (FinishAddressLabel) just before the call is written; the
// multiplexer asks IsDestination channel by channel.
//
// A label is a plain value owned by its caller and used by one thread at a
// time. Its channel set comes from a process-wide pool (AllocBitArray) and
// goes back whenever the label drops it.
//
// The class also holds the process-wide services every remote object uses:
// transaction ids (atomic counters, any thread) and the object-path syntax
// (pure functions, any thread). Path functions take any text: a path with
// forbidden characters is only refused by the Is... predicates.
#include "delegate/SmartPtr.h"
#include "presentation/ConnectorBehaviour.h"
#include "presentation/CppTypeInfo.h"
#include "presentation/MethodInfo.h"
#include "presentation/TransportProperties.h"

#include <cstdint>
#include <cstring>
#include <iosfwd>
#include <string>
#include <type_traits>

namespace hx {
class StatBitArray;
}

namespace sl {

class IExternizable;
class SerialScatterGather;

// A channel set from the pool, at least `width` bits wide and one row high,
// all bits clear. Any thread.
hx::StatBitArray* AllocBitArray(unsigned int width);
// Clears the set and returns it to the pool; null does nothing.
void ReleaseBitArray(hx::StatBitArray* bits);

namespace detail {
template <class M>
struct MemberClass;
template <class C, class... A>
struct MemberClass<void (C::*)(A...)> {
  using type = C;
};
template <class C, class... A>
struct MemberClass<void (C::*)(A...) const> {
  using type = C;
};
// The type record AddMethod names a member of class C by: C's own record
// for classes derived from sl::IExternizable, the object's record for the
// members of sl::IExternizable itself (null without object).
const TypeInfo* objectTypeInfo(const IExternizable* object);
const std::string& objectPath(const IExternizable* object);
}  // namespace detail

class AddressLabel {
public:
  enum ADRESS_MODIFIER { NO_MODIFIER = 0, EXCLUDE_SENDER = 1 };

  AddressLabel();
  explicit AddressLabel(int channel);
  AddressLabel(int channel, ConnectorBehaviour filter);
  explicit AddressLabel(ConnectorBehaviour filter);
  explicit AddressLabel(ADRESS_MODIFIER modifier);
  AddressLabel(const hx::StatBitArray& bits, unsigned int row);
  AddressLabel(const hx::StatBitArray& bits, ConnectorBehaviour filter);
  AddressLabel(const hx::StatBitArray& bits, ADRESS_MODIFIER modifier, unsigned int row);
  AddressLabel(std::string path, std::string method, bool isStatic = false);
  AddressLabel(ConnectorBehaviour filter, std::string path, std::string method, bool isStatic);
  AddressLabel(int channel, std::string path, std::string method, bool isStatic);
  AddressLabel(int channel, std::string path);
  // Copies everything but the transport properties (the copy starts
  // without) and the package; the channel set is a pooled copy.
  AddressLabel(const AddressLabel& other);
  // Copies every field but the package, transport properties included.
  AddressLabel& operator=(const AddressLabel& other);
  ~AddressLabel();

  // Attributes 8, no destination, no exclusion, no filter, the channel set
  // a copy of that row; path, method, static flag and transport stay.
  void init(const hx::StatBitArray& bits, unsigned int row);

  void SetDestination(int channel) { mDestination = channel; }
  void ExcludeChannel(int channel) { mExcluded = channel; }
  void filterChannels(ConnectorBehaviour filter) { mFilter = filter; }

  // Completes the label for a call of `method` on `object` (method null: the
  // label's method name is looked up in the object's record). False: the
  // call must not be sent (private method, or no destination left).
  bool FinishAddressLabel(const IExternizable* object, const MethodInfo* method);
  bool InitializeDestinations(const IExternizable* object, const MethodInfo* method);

  bool IsDestination(int channel) const;
  // The destination, or -2 when it is the excluded channel.
  int GetSingleCastAddress() const;
  // The channel set without the excluded channel, or null.
  const hx::StatBitArray* GetMultiCastAddress() const;

  // Fills method name and (when empty) path from the member's reflection;
  // returns the member's method record, null when its class has none.
  template <class M>
  const MethodInfo* AddMethod(M member, const IExternizable* object);

  // 1, 2, … never 0xFFFFFFFF; wraps to 0.
  static std::uint32_t CreateTransactionId();
  // The first id of a block of `count` ids, from a counter of its own.
  static std::uint32_t CreateTransactionIdBlock(unsigned int count);

  static std::string MergePath(const std::string& a, const std::string& b);
  static void SplitPath(std::string& location, std::string& name, const std::string& path);
  static std::string FlipPath(const std::string& path);
  static std::string NormalizePath(const std::string& path, const std::string& segment);
  static std::string CutPrefixPathSegment(const std::string& prefix, const std::string& path);
  static std::string CutPrefixPathSegment(const std::string& path);
  static std::string GetFirstPathSegment(const std::string& path);
  static bool IsValidLocation(const std::string& location);
  static bool IsValidPath(const std::string& path);
  static bool IsValidName(const std::string& name);

  const std::string& getPath() const { return mPath; }
  const std::string& getMethod() const { return mMethod; }
  bool isStatic() const { return mIsStatic; }
  int getAttributes() const { return mAttributes; }
  int getDestination() const { return mDestination; }
  int getExcluded() const { return mExcluded; }
  ConnectorBehaviour getFilter() const { return mFilter; }
  const hx::StatBitArray* getChannelSet() const { return mChannelSet; }

  int mAttributes = METHOD_BROADCAST;
  SmartPtr<TransportProperties> mTransportProperties;
  std::string mPath;
  std::string mMethod;
  bool mIsStatic = false;
  SmartPtr<SerialScatterGather> mPackage;
  int mDestination = -2;
  int mExcluded = -2;
  ConnectorBehaviour mFilter = CONNECTOR_BEHAVIOUR_ANY;

private:
  void copyRow(const hx::StatBitArray& bits, unsigned int row);
  void dropChannelSet();
  // Clears the excluded channel's bit in the set, when it lies inside it.
  void clearExcluded() const;

  mutable hx::StatBitArray* mChannelSet = nullptr;
};

std::ostream& operator<<(std::ostream& os, const AddressLabel& label);

template <class M>
const MethodInfo* AddressLabel::AddMethod(M member, const IExternizable* object)
{
  using Class = typename detail::MemberClass<M>::type;
  mIsStatic = false;
  const TypeInfo* record = nullptr;
  if constexpr (std::is_base_of_v<IExternizable, Class> && !std::is_same_v<IExternizable, Class>) {
    record = Class::getStaticTypeInfo();
  } else {
    record = detail::objectTypeInfo(object);
  }
  if (record == nullptr) return nullptr;
  unsigned char address[16] = {};
  std::memcpy(address, static_cast<const void*>(&member), sizeof member < 16 ? sizeof member : 16);
  mMethod = record->GetMethodNameHelper_w_Message(address, 16);
  if (object != nullptr && mPath.empty()) mPath = detail::objectPath(object);
  return record->GetMethod(mMethod);
}

}  // namespace sl
