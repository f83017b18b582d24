#include "remote_process/Output.h"

#include "presentation/Message.h"
#include "presentation/MessageScopes.h"

#include <ostream>
#include <utility>

namespace service {

std::uint32_t Output::add(ChannelType channel, std::string text)
{
  const std::uint32_t id = mLines.empty() ? 0 : mLines.rbegin()->first + 1;
  mLines.emplace(id, SingleOutput(id, channel, std::move(text)));
  return id;
}

Output Output::subout(std::uint32_t from, std::uint32_t to) const
{
  Output part;
  if (from > to) return part;
  part.mLines.insert(mLines.lower_bound(from), mLines.upper_bound(to));
  return part;
}

void Output::trim(std::uint32_t max)
{
  while (mLines.size() > max) mLines.erase(mLines.begin());
}

std::uint32_t Output::first() const { return mLines.empty() ? cNoId : mLines.begin()->first; }

std::uint32_t Output::current() const { return mLines.empty() ? cNoId : mLines.rbegin()->first; }

bool Output::equals(const Output& other) const
{
  if (mLines.size() != other.mLines.size()) return false;
  for (auto a = mLines.begin(), b = other.mLines.begin(); a != mLines.end(); ++a, ++b)
    if (a->first != b->first || !a->second.equals(b->second)) return false;
  return true;
}

void Output::serialize(sl::Message& message) const
{
  sl::WriteComplexTypeScope scope(message, "Output");
  message.WriteString(version());
  sl::WriteArrayScope lines(message, true, "Output");
  for (const auto& [id, entry] : mLines) {
    sl::WritePairScope pair(message);
    message.WriteUnsignedInt(id);
    entry.serialize(message);
  }
}

sl::ISerializable* Output::deserialize(sl::Message& message)
{
  mLines.clear();
  sl::ReadComplexTypeScope scope(message);
  std::string version;
  message.ReadString(version);
  sl::ReadArrayScope lines(message);
  for (unsigned int i = 0; i < lines.count(); ++i) {
    sl::ReadPairScope pair(message);
    unsigned int id = 0;
    message.ReadUnsignedInt(id);
    SingleOutput entry;
    entry.deserialize(message);
    mLines.emplace(id, std::move(entry));
  }
  return this;
}

std::ostream& Output::operator<<(std::ostream& os) const
{
  for (const auto& line : mLines) os << line.second.mText;
  return os;
}

std::ostream& operator<<(std::ostream& os, const Output& output) { return output.operator<<(os); }

}  // namespace service
