#include "presentation/WeakReferenceData.h"

namespace sl::presentation {

WeakReferenceData::~WeakReferenceData() = default;

void WeakReferenceData::reflectClass(ClassRecipe<WeakReferenceData>& recipe)
{
  TypeInfo* record = recipe.record();
  record->mAnnotations[TypeInfo::cDeclarationPath] = "libs/serialization/src/presentation/WeakReferenceData";
  record->mAnnotations[TypeInfo::cDeclarationLine] = "35";
  recipe.behaviour(IS_DATA);
  recipe.property("mResourcePath", &WeakReferenceData::mResourcePath);
  recipe.property("mType", &WeakReferenceData::mType);
}

}  // namespace sl::presentation
