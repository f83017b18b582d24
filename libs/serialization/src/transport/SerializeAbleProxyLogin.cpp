#include "transport/SerializeAbleProxyLogin.h"

#include "transport/ProxyProperty.h"

namespace sl {

void SerializeAbleProxyLogin::reflectClass(ClassRecipe<SerializeAbleProxyLogin>& recipe)
{
  detail::describeProxyRecord(recipe.record());
  recipe.property("mData_mLogin", &SerializeAbleProxyLogin::mData, &ProxyLogin::mLogin);
  recipe.property("mData_mPassword", &SerializeAbleProxyLogin::mData, &ProxyLogin::mPassword);
  recipe.property("mData_mDomain", &SerializeAbleProxyLogin::mData, &ProxyLogin::mDomain);
}

SerializeAbleProxyLogin::~SerializeAbleProxyLogin() = default;

const TypeInfo* SerializeAbleProxyLogin::initTypeInfo() const { return getStaticTypeInfo(); }

}  // namespace sl
