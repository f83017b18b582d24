#pragma once
// The five process-wide registries of records made at run time (type,
// signature, property and method records, and the value strings of enum
// properties). A record is entered when it is made and deleted only when its
// registry ends at process end, after the registry has left a control-flow
// trace in its own slot; nothing may use a record after that.
//
// Entering a record is safe from any thread.
#include <cstddef>
#include <mutex>
#include <set>
#include <string>

namespace sl {

class TypeInfo;
class SignatureInfo;
class PropertyInfo;
class MethodInfo;

// The control-flow slots the registries write when they end.
enum TypeAssetsTraceSlot : std::size_t {
  cTraceTypeInfos = 0,
  cTraceSignatureInfos = 1,
  cTracePropertyInfos = 2,
  cTraceMethods = 3,
  cTraceStrings = 4,
};

// The owned set of every record of one kind.
template <class T>
class SortedTypeAssets {
public:
  explicit SortedTypeAssets(std::size_t traceSlot) : mTraceSlot(traceSlot) {}
  virtual ~SortedTypeAssets();
  SortedTypeAssets(const SortedTypeAssets&) = delete;
  SortedTypeAssets& operator=(const SortedTypeAssets&) = delete;

  // Takes ownership; a record entered twice is kept once. Null is ignored.
  void insert(T* record);
  std::size_t size() const;

private:
  std::size_t mTraceSlot;
  mutable std::mutex mMutex;
  std::set<T*> mRecords;
};

extern SortedTypeAssets<TypeInfo> gAllocatedTypeInfos;
extern SortedTypeAssets<SignatureInfo> gAllocatedSignatureInfos;
extern SortedTypeAssets<PropertyInfo> gAllocatedPropertyInfo;
extern SortedTypeAssets<MethodInfo> gAllocatedMethods;
extern SortedTypeAssets<std::string> gAllocatedStrings;

}  // namespace sl
