#include "presentation/StaticPropertyHold.h"

#include "presentation/CppTypeInfo.h"

#include <mutex>

namespace sl {
namespace {

std::recursive_mutex& staticValues()
{
  static std::recursive_mutex lock;
  return lock;
}

}  // namespace

StaticPropertyHold::StaticPropertyHold(const TypeInfo* type)
    : mHeld(type != nullptr && (type->mTypeTraits & TypeInfo::IS_STATIC) != 0)
{
  if (mHeld) staticValues().lock();
}

StaticPropertyHold::~StaticPropertyHold()
{
  if (mHeld) staticValues().unlock();
}

}  // namespace sl
