#include "middleware/common/RpcMsg.h"

#include "middleware/common/WireText.h"
#include "presentation/JsonError.h"
#include "presentation/JsonMessage.h"

namespace service::middleware {

boost::shared_ptr<std::string> RpcMsg::asCompactJson() const
{
  auto text = boost::shared_ptr<std::string>(new std::string);
  text->reserve(mParams.size() + mAddr.endpoint().size() + mAddr.obj().size() + mAddr.foo().size() +
                mSender.size() + 48);
  text->append("{\"method\":");
  wire::appendString(*text, mAddr.addr());
  text->append(",\"params\":");
  text->append(mParams);
  wire::appendIdAndClose(*text, mSender, mId);
  return text;
}

void RpcMsg::fromJson(sl::JsonMessage& msg, std::string_view text)
{
  if (!msg.hasRdValue("method")) throw sl::JsonOutOfRange("no \"method\" member");
  std::string method;
  msg.ReadStringFromObj("method", method);
  std::string params = wire::compactArrayMember(msg, text, "params");
  std::string sender;
  std::uint32_t id = 0;
  wire::readId(msg, sender, id);
  mAddr = Addr(method);
  mParams.swap(params);
  mSender.swap(sender);
  mId = id;
}

}  // namespace service::middleware
