#include "presentation/SerialScatterGather.h"

#include "log/FullLog.h"

namespace sl {

SerialScatterGather::SerialScatterGather() = default;

SerialScatterGather::SerialScatterGather(bool, bool) {}

SerialScatterGather::SerialScatterGather(const SerialScatterGather& other)
    : hx::smart_ptr::Obj(other),
      mApplicationProperties(other.mApplicationProperties),
      mStackProperties(other.mStackProperties),
      mPriorityLevel(other.mPriorityLevel),
      mChannelId(other.mChannelId),
      mTimeStamp(other.mTimeStamp)
{
  other.mBinary.peek(mBinary);
  other.mXml.peek(mXml);
}

SerialScatterGather::~SerialScatterGather() = default;

void SerialScatterGather::SetStackProperties(const hx::smart_ptr::SmartPtr<TransportProperties>& properties)
{
  mStackProperties = properties;
  mPriorityLevel = properties ? properties->priority() : 0;
}

void SerialScatterGather::SetApplicationProperties(const hx::smart_ptr::SmartPtr<TransportProperties>& properties)
{
  mApplicationProperties = properties;
}

bool SerialScatterGather::holds(std::uint64_t needed, const char* what)
{
  if (needed <= mBinary.size()) return true;
  HX_LOG(hx::LogError) << "serial buffer: " << what << " needs " << needed << " bytes, but only " << mBinary.size()
                       << " are left";
  mGood = false;
  return false;
}

bool SerialScatterGather::peekLength(std::uint32_t& length, const char* what)
{
  if (!holds(sizeof length, what)) return false;
  mBinary.copy_front(&length, sizeof length);
  return holds(std::uint64_t{sizeof length} + length, what);
}

SerialScatterGather& SerialScatterGather::operator<<(const std::string& text)
{
  const std::uint32_t length = static_cast<std::uint32_t>(text.size());
  mBinary.push_back(&length, sizeof length);
  mBinary.push_back(text.data(), length);
  return *this;
}

SerialScatterGather& SerialScatterGather::operator>>(std::string& text)
{
  std::uint32_t length = 0;
  if (!peekLength(length, "a string")) return *this;
  mBinary.pop_front(sizeof length);
  // Every byte counts, trailing zeros too.
  text.resize(length);
  mBinary.pop_front(text.data(), length);
  return *this;
}

SerialScatterGather& SerialScatterGather::operator<<(std::pair<void*, unsigned int> bytes)
{
  return *this << std::pair<const void*, unsigned int>(bytes.first, bytes.second);
}

SerialScatterGather& SerialScatterGather::operator<<(std::pair<const void*, unsigned int> bytes)
{
  mBinary.push_back(bytes.first, bytes.second);
  return *this;
}

SerialScatterGather& SerialScatterGather::operator>>(std::pair<void*, unsigned int> bytes)
{
  if (!holds(bytes.second, "a block")) return *this;
  mBinary.pop_front(bytes.first, bytes.second);
  return *this;
}

SerialScatterGather& SerialScatterGather::operator<<(const hx::mem::MemoryAtomList& list)
{
  const std::uint32_t length = list.size();
  mBinary.push_back(&length, sizeof length);
  list.peek(mBinary);
  return *this;
}

SerialScatterGather& SerialScatterGather::operator>>(hx::mem::MemoryAtomList& list)
{
  std::uint32_t length = 0;
  if (!peekLength(length, "a byte list")) return *this;
  mBinary.pop_front(sizeof length);
  mBinary.pop_front(list, length);
  return *this;
}

SerialScatterGather& SerialScatterGather::operator<<(unsigned long number)
{
  mBinary.push_back(&number, sizeof number);
  return *this;
}

SerialScatterGather& SerialScatterGather::operator>>(unsigned long& number)
{
  if (!holds(sizeof number, "a number")) return *this;
  mBinary.pop_front(&number, sizeof number);
  return *this;
}

}  // namespace sl
