#pragma once
// sl::SerializeAbleProxyAddress: a sl::ProxyAddress as a reflected value, so
// that proxy descriptions can travel in typed messages. Its properties are
// the two fields of mData ("mData_mProxyAddress", "mData_mProxyPort").
//
// A remote-object value (trait 64: never synchronized, always written in
// full). A copy takes mData only; its remote-object part is new, with a
// name of its own.
//
// Used by one thread at a time.
#include "Reflection.h"
#include "presentation/IExternizable.h"
#include "transport/ProxyAddress.h"

namespace sl {

class SerializeAbleProxyAddress : public IExternizable {
  SL_REFLECTED_CLASS(SerializeAbleProxyAddress)

public:
  using SlBaseClass = IExternizable;
  static void reflectClass(ClassRecipe<SerializeAbleProxyAddress>& recipe);

  SerializeAbleProxyAddress() = default;
  SerializeAbleProxyAddress(const SerializeAbleProxyAddress& other) : IExternizable(), mData(other.mData) {}
  SerializeAbleProxyAddress& operator=(const SerializeAbleProxyAddress& other)
  {
    mData = other.mData;
    return *this;
  }
  ~SerializeAbleProxyAddress() override;

  const TypeInfo* initTypeInfo() const override;

  ProxyAddress mData;
};

}  // namespace sl
