#include "applicationsharing/ColorFilterUrpAdapter.h"

#include "log/FullLog.h"

namespace service::applicationsharing {

void ColorFilterUrpAdapter::reflectClass(sl::ClassRecipe<ColorFilterUrpAdapter>& recipe)
{
  recipe.record()->mAnnotations[sl::TypeInfo::cOverwriteXmlTypeName] = "ColorFilter";
  recipe.property("mAdapter", &ColorFilterUrpAdapter::mAdapter);
}

ColorFilterUrpAdapter::ColorFilterUrpAdapter(const hx::ColorFilter& filter) : hx::ColorFilter(filter) {}

ColorFilterUrpAdapter::ColorFilterUrpAdapter(const ColorFilterUrpAdapter& other)
    : sl::IProperty(other), hx::ColorFilter(other)
{
}

ColorFilterUrpAdapter& ColorFilterUrpAdapter::operator=(const ColorFilterUrpAdapter& other)
{
  hx::ColorFilter::operator=(other);
  return *this;
}

ColorFilterUrpAdapter::~ColorFilterUrpAdapter() = default;

const sl::TypeInfo* ColorFilterUrpAdapter::initTypeInfo() const { return getStaticTypeInfo(); }

void ColorFilterUrpAdapter::serialize(sl::Message& message) const
{
  mAdapter = hx::mem::MemoryAtomList();
  hx::ColorFilter::serialize(mAdapter);
  sl::IProperty::serialize(message);
}

sl::ISerializable* ColorFilterUrpAdapter::deserialize(sl::Message& message)
{
  mAdapter = hx::mem::MemoryAtomList();
  sl::ISerializable* result = sl::IProperty::deserialize(message);
  const unsigned size = mAdapter.size();
  if (hx::ColorFilter::deserialize(mAdapter) != hx::NoError)
    HX_LOG(hx::LogError) << "ColorFilter: " << size << " bytes do not hold a whole filter, read as no filter";
  return result;
}

}  // namespace service::applicationsharing
