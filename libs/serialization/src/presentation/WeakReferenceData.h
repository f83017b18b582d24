#pragma once
// sl::presentation::WeakReferenceData: names a remote object by its
// resource path (its path as seen from the root of the server network) and
// its XML type name, without holding or subscribing it. A small data object
// (IS_DATA): always written in full, never marked synchronized.
//
// Threads: a plain value once made; the creator owns it. Bad input: any
// texts are taken; an empty reference names nothing in particular (see
// IExternizable::isMyself and NameResolution::ResolveWeakReference).
#include "presentation/IExternizable.h"

#include <string>

namespace sl::presentation {

class WeakReferenceData : public IExternizable {
  SL_EXTERNIZABLE_CLASS(WeakReferenceData)
  SL_CREATABLE_CLASS(WeakReferenceData)

public:
  using SlBaseClass = IExternizable;
  WeakReferenceData() = default;
  ~WeakReferenceData() override;

  static void reflectClass(ClassRecipe<WeakReferenceData>& recipe);

  std::string mResourcePath;
  std::string mType;
};

}  // namespace sl::presentation
