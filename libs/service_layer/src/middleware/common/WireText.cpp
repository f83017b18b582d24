#include "middleware/common/WireText.h"

#include "presentation/CompactJsonMember.h"
#include "presentation/JsonError.h"
#include "presentation/JsonMessage.h"
#include "presentation/JsonWriter.h"

#include <charconv>
#include <sstream>

namespace service::middleware::wire {

void appendIdAndClose(std::string& out, const std::string& sender, std::uint32_t id)
{
  out.append(",\"id\":[");
  appendString(out, sender);
  out.push_back(',');
  appendUnsigned(out, id);
  out.append("]}");
}

void appendString(std::string& out, const std::string& text) { sl::JsonWriter::appendString(out, text); }

void appendUnsigned(std::string& out, std::uint32_t value)
{
  char digits[16];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, result.ptr);
}

std::string codeName(hx::ErrorID code)
{
  const auto found = hx::ErrorID2String.find(code);
  if (found != hx::ErrorID2String.end()) return found->second;
  std::ostringstream text;
  text << code;
  return text.str();
}

void readId(sl::JsonMessage& msg, std::string& sender, std::uint32_t& id)
{
  if (!msg.hasRdValue("id")) throw sl::JsonOutOfRange("no \"id\" member");
  msg.StartReadVariantArrayFromObj("id");
  std::string name;
  unsigned int number = 0;
  msg.ReadString(name);
  msg.ReadUnsignedInt(number);
  msg.StopReadVariantArrayFromObj();
  sender = name;
  id = number;
}

std::string compactArrayMember(const sl::JsonMessage& msg, std::string_view text, const char* name)
{
  // A reply of a process's output or a file's block is mostly one long
  // string: taking its bytes saves writing them all again.
  if (const auto same = sl::CompactJsonMember::find(text, name)) return std::string(*same);
  return msg.rdValueAsCompactString(name);
}

}  // namespace service::middleware::wire
