#pragma once
// sl::SerializeAbleProxyAddress: a sl::ProxyAddress as a reflected value, so
// that proxy descriptions can travel in typed messages. Its properties are
// the two fields of mData ("mData_mProxyAddress", "mData_mProxyPort").
//
// Used by one thread at a time; a copy takes mData only.
#include "Reflection.h"
#include "presentation/IProperty.h"
#include "transport/ProxyAddress.h"

namespace sl {

class SerializeAbleProxyAddress : public IProperty {
  SL_REFLECTED_CLASS(SerializeAbleProxyAddress)
  static void reflectClass(ClassRecipe<SerializeAbleProxyAddress>& recipe);

  SerializeAbleProxyAddress() = default;
  SerializeAbleProxyAddress(const SerializeAbleProxyAddress& other) = default;
  SerializeAbleProxyAddress& operator=(const SerializeAbleProxyAddress& other) = default;
  ~SerializeAbleProxyAddress() override;

  const TypeInfo* initTypeInfo() const override;

  ProxyAddress mData;
};

}  // namespace sl
