#include "domainmodel/computer/TextPairs.h"

#include "Reflection.h"

namespace application::dm {

void writeTextPairs(sl::Message& message, const TextPairs& pairs)
{
  sl::detail::writeWith(sl::RpcProperty<TextPairs>::getStaticTypeInfo(), message, &pairs);
}

void readTextPairs(sl::Message& message, TextPairs& pairs)
{
  TextPairs read;
  sl::detail::readWith(sl::RpcProperty<TextPairs>::getStaticTypeInfo(), &read, message);
  pairs.swap(read);
}

}  // namespace application::dm
