#include "presentation/TypeAssets.h"

#include "debug/ControlFlow.h"
#include "presentation/CppTypeInfo.h"
#include "presentation/MethodInfo.h"
#include "presentation/PropertyInfo.h"
#include "presentation/SignatureInfo.h"

namespace sl {

template <class T>
SortedTypeAssets<T>::~SortedTypeAssets()
{
  hx::debug::traceControlFlow(mTraceSlot, this);
  for (T* record : mRecords) delete record;
}

template <class T>
void SortedTypeAssets<T>::insert(T* record)
{
  if (record == nullptr) return;
  std::lock_guard<std::mutex> hold(mMutex);
  mRecords.insert(record);
}

template <class T>
std::size_t SortedTypeAssets<T>::size() const
{
  std::lock_guard<std::mutex> hold(mMutex);
  return mRecords.size();
}

template class SortedTypeAssets<TypeInfo>;
template class SortedTypeAssets<SignatureInfo>;
template class SortedTypeAssets<PropertyInfo>;
template class SortedTypeAssets<MethodInfo>;
template class SortedTypeAssets<std::string>;

// Made before, and so destroyed after, every other static object: records
// are made from static initialisers and used until static destruction.
SortedTypeAssets<TypeInfo> gAllocatedTypeInfos __attribute__((init_priority(1001))){cTraceTypeInfos};
SortedTypeAssets<SignatureInfo> gAllocatedSignatureInfos __attribute__((init_priority(1001))){cTraceSignatureInfos};
SortedTypeAssets<PropertyInfo> gAllocatedPropertyInfo __attribute__((init_priority(1001))){cTracePropertyInfos};
SortedTypeAssets<MethodInfo> gAllocatedMethods __attribute__((init_priority(1001))){cTraceMethods};
SortedTypeAssets<std::string> gAllocatedStrings __attribute__((init_priority(1001))){cTraceStrings};

}  // namespace sl
