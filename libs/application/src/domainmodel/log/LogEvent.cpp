#include "domainmodel/log/LogEvent.h"

#include "Reflection.h"
#include "presentation/Message.h"

namespace application::dm {

void LogEvent::serialize(sl::Message& message) const
{
  message.WriteSignedInt(static_cast<int>(id));
  sl::detail::writeWith(sl::RpcProperty<std::vector<std::string>>::getStaticTypeInfo(), message, &params);
}

sl::ISerializable* LogEvent::deserialize(sl::Message& message)
{
  int number = 0;
  message.ReadSignedInt(number);
  std::vector<std::string> read;
  sl::detail::readWith(sl::RpcProperty<std::vector<std::string>>::getStaticTypeInfo(), &read, message);
  id = static_cast<LogID>(number);
  params.swap(read);
  return this;
}

}  // namespace application::dm
