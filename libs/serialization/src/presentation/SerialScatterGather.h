#pragma once
// sl::SerialScatterGather: the serial buffer in which one encoded message
// travels between the message codecs, the RPC server and the channels: the
// text (XML or JSON) part, the binary part that follows it, the transport
// properties that decide its priority, the channel it came from or goes to,
// and a time stamp. Both parts are chains of shared slices, so copying a
// buffer or handing bytes over shares memory instead of copying it. Buffers
// come from a class pool: one is made for every message sent or received.
//
// Reference counted and passed as SmartPtr; handed from thread to thread
// but used by one thread at a time. The priority level is read from the
// stack properties under sl::TransportProperties::g_lock.
//
// The stream operators append to the end of the binary part and take from
// its front; lengths and numbers are in host byte order. A read that finds
// fewer bytes than it needs (also fewer than a length announces) takes
// nothing, leaves its destination unchanged, logs the shortfall and marks
// the buffer failed (good() is false from then on).
#include "delegate/Obj.h"
#include "delegate/SmartPtr.h"
#include "mem/CachingAllocator.h"
#include "mem/MemoryAtomList.h"
#include "presentation/TransportProperties.h"

#include <cstdint>
#include <string>
#include <utility>

namespace sl {

class SerialScatterGather : public hx::smart_ptr::Obj,
                            public hx::mem::CachingAllocator<SerialScatterGather, 2, 16350> {
public:
  using hx::mem::CachingAllocator<SerialScatterGather, 2, 16350>::operator new;
  using hx::mem::CachingAllocator<SerialScatterGather, 2, 16350>::operator delete;

  // An empty buffer: priority level 0, channel id -2 (none), time stamp 0.
  SerialScatterGather();
  // The flags have no effect.
  SerialScatterGather(bool, bool);
  // Shares the properties, takes level, channel and time stamp, and appends
  // views of both parts: the source keeps its content.
  SerialScatterGather(const SerialScatterGather& other);
  SerialScatterGather& operator=(const SerialScatterGather&) = delete;
  ~SerialScatterGather() override;

  // The level becomes the properties' level, or 0 for an empty pointer.
  void SetStackProperties(const hx::smart_ptr::SmartPtr<TransportProperties>& properties);
  void SetApplicationProperties(const hx::smart_ptr::SmartPtr<TransportProperties>& properties);
  const hx::smart_ptr::SmartPtr<TransportProperties>& GetStackProperties() const { return mStackProperties; }
  const hx::smart_ptr::SmartPtr<TransportProperties>& GetApplicationProperties() const
  {
    return mApplicationProperties;
  }

  // A 4-byte length, then the bytes.
  SerialScatterGather& operator<<(const std::string& text);
  SerialScatterGather& operator>>(std::string& text);
  // The given number of bytes from (into) the given address.
  SerialScatterGather& operator<<(std::pair<void*, unsigned int> bytes);
  SerialScatterGather& operator<<(std::pair<const void*, unsigned int> bytes);
  SerialScatterGather& operator>>(std::pair<void*, unsigned int> bytes);
  // A 4-byte length, then a view of the list's bytes; reading moves that
  // many bytes to the end of the given list.
  SerialScatterGather& operator<<(const hx::mem::MemoryAtomList& list);
  SerialScatterGather& operator>>(hx::mem::MemoryAtomList& list);
  // The 8 bytes of the number.
  SerialScatterGather& operator<<(unsigned long number);
  SerialScatterGather& operator>>(unsigned long& number);

  // False once a read found too few bytes.
  bool good() const { return mGood; }

  hx::mem::MemoryAtomList mBinary;
  hx::mem::MemoryAtomList mXml;
  hx::smart_ptr::SmartPtr<TransportProperties> mApplicationProperties;
  hx::smart_ptr::SmartPtr<TransportProperties> mStackProperties;
  PriorityLevel mPriorityLevel = 0;
  std::int32_t mChannelId = -2;
  std::uint64_t mTimeStamp = 0;

private:
  // True when the binary part holds `needed` bytes; else logs and fails.
  bool holds(std::uint64_t needed, const char* what);
  // Reads the 4-byte length and checks that its bytes follow; takes nothing.
  bool peekLength(std::uint32_t& length, const char* what);

  bool mGood = true;
};

}  // namespace sl
