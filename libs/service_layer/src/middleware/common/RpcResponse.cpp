#include "middleware/common/RpcResponse.h"

#include "middleware/common/WireText.h"
#include "presentation/JsonError.h"
#include "presentation/JsonMessage.h"

namespace service::middleware {

template <>
boost::shared_ptr<std::string> RpcResponse<std::string>::asCompactJson() const
{
  auto text = boost::shared_ptr<std::string>(new std::string);
  text->reserve(mValue.size() + mSender.size() + 32);
  text->append("{\"result\":");
  text->append(mValue);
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
boost::shared_ptr<std::string> RpcResponse<hx::ErrorID>::asCompactJson() const
{
  auto text = boost::shared_ptr<std::string>(new std::string);
  text->reserve(mSender.size() + 64);
  text->append("{\"error\":[");
  wire::appendUnsigned(*text, static_cast<std::uint32_t>(mValue));
  text->push_back(',');
  wire::appendString(*text, wire::codeName(mValue));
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
