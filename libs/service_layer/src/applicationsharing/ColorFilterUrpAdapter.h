#pragma once
// service::applicationsharing::ColorFilterUrpAdapter: a colour filter of a
// shared window as the reflected value "ColorFilter". It is an hx::ColorFilter
// (usable wherever one is expected) whose one reflected property, "mAdapter"
// ("sl:byteArray"), carries the filter's compact form (1, 9 or 17 bytes, see
// graphic/ColorFilter.h). The bytes are written afresh on every serialisation
// and consumed on every read; copies take only the filter, never the bytes.
//
// A value: used by one thread at a time, no lock. A property whose bytes do
// not hold the whole form is refused with one log line: the value reads as
// the neutral filter (the filter's own rule), never as a filter of zero
// scales.
#include "Reflection.h"
#include "graphic/ColorFilter.h"
#include "mem/MemoryAtomList.h"
#include "presentation/IProperty.h"

namespace service::applicationsharing {

class ColorFilterUrpAdapter : public sl::IProperty, public hx::ColorFilter {
  SL_REFLECTED_CLASS(ColorFilterUrpAdapter)
  SL_CREATABLE_CLASS(ColorFilterUrpAdapter)
  using SlBaseClass = sl::IProperty;
  static void reflectClass(sl::ClassRecipe<ColorFilterUrpAdapter>& recipe);

  // The neutral filter: offsets 0, scales 256, neither half on.
  ColorFilterUrpAdapter() = default;
  explicit ColorFilterUrpAdapter(const hx::ColorFilter& filter);
  ColorFilterUrpAdapter(const ColorFilterUrpAdapter& other);
  ColorFilterUrpAdapter& operator=(const ColorFilterUrpAdapter& other);
  ~ColorFilterUrpAdapter() override;

  const sl::TypeInfo* initTypeInfo() const override;

  // The filters' comparison (the value's bytes do not count).
  bool equals(const hx::ColorFilter& other) const { return hx::ColorFilter::equals(other); }

  // The compact form into a fresh "mAdapter", then the reflected property.
  void serialize(sl::Message& message) const override;
  // The reflected property, then the filter out of "mAdapter".
  sl::ISerializable* deserialize(sl::Message& message) override;

  mutable hx::mem::MemoryAtomList mAdapter;
};

}  // namespace service::applicationsharing
