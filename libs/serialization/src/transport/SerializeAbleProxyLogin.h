#pragma once
// sl::SerializeAbleProxyLogin: a sl::ProxyLogin as a reflected value, so
// that proxy descriptions can travel in typed messages. Its properties are
// the three fields of mData ("mData_mLogin", "mData_mPassword",
// "mData_mDomain").
//
// Used by one thread at a time; a copy takes mData only.
#include "Reflection.h"
#include "presentation/IProperty.h"
#include "transport/ProxyLogin.h"

namespace sl {

class SerializeAbleProxyLogin : public IProperty {
  SL_REFLECTED_CLASS(SerializeAbleProxyLogin)
  static void reflectClass(ClassRecipe<SerializeAbleProxyLogin>& recipe);

  SerializeAbleProxyLogin() = default;
  explicit SerializeAbleProxyLogin(const ProxyLogin& login) : mData(login) {}
  SerializeAbleProxyLogin(const SerializeAbleProxyLogin& other) = default;
  SerializeAbleProxyLogin& operator=(const SerializeAbleProxyLogin& other) = default;
  ~SerializeAbleProxyLogin() override;

  const TypeInfo* initTypeInfo() const override;

  ProxyLogin mData;
};

}  // namespace sl
