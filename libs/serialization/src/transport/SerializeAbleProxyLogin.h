#pragma once
// sl::SerializeAbleProxyLogin: a sl::ProxyLogin as a reflected value, so
// that proxy descriptions can travel in typed messages. Its properties are
// the three fields of mData ("mData_mLogin", "mData_mPassword",
// "mData_mDomain").
//
// A remote-object value (trait 64: never synchronized, always written in
// full). A copy takes mData only; its remote-object part is new, with a
// name of its own.
//
// Used by one thread at a time.
#include "Reflection.h"
#include "presentation/IExternizable.h"
#include "transport/ProxyLogin.h"

namespace sl {

class SerializeAbleProxyLogin : public IExternizable {
  SL_REFLECTED_CLASS(SerializeAbleProxyLogin)

public:
  using SlBaseClass = IExternizable;
  static void reflectClass(ClassRecipe<SerializeAbleProxyLogin>& recipe);

  SerializeAbleProxyLogin() = default;
  explicit SerializeAbleProxyLogin(const ProxyLogin& login) : mData(login) {}
  SerializeAbleProxyLogin(const SerializeAbleProxyLogin& other) : IExternizable(), mData(other.mData) {}
  SerializeAbleProxyLogin& operator=(const SerializeAbleProxyLogin& other)
  {
    mData = other.mData;
    return *this;
  }
  ~SerializeAbleProxyLogin() override;

  const TypeInfo* initTypeInfo() const override;

  ProxyLogin mData;
};

}  // namespace sl
