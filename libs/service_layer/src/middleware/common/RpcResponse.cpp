#include "middleware/common/RpcResponse.h"

#include "middleware/common/WireText.h"
#include "presentation/JsonError.h"
#include "presentation/JsonMessage.h"

namespace service::middleware {

template <>
boost::shared_ptr<std::string> RpcResponse<std::string>::asCompactJsonOf(const std::string& value) const
{
  auto text = boost::shared_ptr<std::string>(new std::string);
  // The id, its sender's escapes and a line end fit in without a new block.
  text->reserve(value.size() + 2 * mSender.size() + 48);
  text->append("{\"result\":");
  text->append(value);
  wire::appendIdAndClose(*text, mSender, mId);
  return text;
}

template <>
void RpcResponse<std::string>::fromJson(sl::JsonMessage& msg, std::optional<std::string_view> compact)
{
  std::string result = compact ? std::string(*compact) : msg.rdValueAsCompactString("result");
  std::string sender;
  std::uint32_t id = 0;
  wire::readId(msg, sender, id);
  mValue.swap(result);
  mSender.swap(sender);
  mId = id;
}

template <>
boost::shared_ptr<std::string> RpcResponse<hx::ErrorID>::asCompactJsonOf(const hx::ErrorID& value) const
{
  auto text = boost::shared_ptr<std::string>(new std::string);
  text->reserve(mSender.size() + 64);
  text->append("{\"error\":[");
  wire::appendUnsigned(*text, static_cast<std::uint32_t>(value));
  text->push_back(',');
  wire::appendString(*text, wire::codeName(value));
  text->push_back(']');
  wire::appendIdAndClose(*text, mSender, mId);
  return text;
}

template <>
void RpcResponse<hx::ErrorID>::fromJson(sl::JsonMessage& msg, std::optional<std::string_view>)
{
  if (!msg.hasRdValue("error")) throw sl::JsonOutOfRange("no \"error\" member");
  msg.StartReadVariantArrayFromObj("error");
  unsigned int code = 0;
  msg.ReadUnsignedInt(code);
  msg.StopReadVariantArrayFromObj();
  std::string sender;
  std::uint32_t id = 0;
  wire::readId(msg, sender, id);
  mValue = static_cast<hx::ErrorID>(static_cast<std::int32_t>(code));
  mSender.swap(sender);
  mId = id;
}

}  // namespace service::middleware
