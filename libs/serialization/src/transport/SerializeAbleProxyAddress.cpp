#include "transport/SerializeAbleProxyAddress.h"

#include "transport/ProxyProperty.h"

namespace sl {

void SerializeAbleProxyAddress::reflectClass(ClassRecipe<SerializeAbleProxyAddress>& recipe)
{
  detail::describeProxyRecord(recipe.record());
  recipe.property("mData_mProxyAddress", &SerializeAbleProxyAddress::mData, &ProxyAddress::mProxyAddress);
  recipe.property("mData_mProxyPort", &SerializeAbleProxyAddress::mData, &ProxyAddress::mProxyPort);
}

SerializeAbleProxyAddress::~SerializeAbleProxyAddress() = default;

const TypeInfo* SerializeAbleProxyAddress::initTypeInfo() const { return getStaticTypeInfo(); }

}  // namespace sl
