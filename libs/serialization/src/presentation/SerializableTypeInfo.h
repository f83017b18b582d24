#pragma once
// Serializable twins of the type records: remote objects whose reflected
// properties mirror a sl::TypeInfo, sl::PropertyInfo, sl::SignatureInfo or
// sl::MethodInfo, so that a browsing peer receives type descriptions through
// the ordinary object serialization. There is at most one twin per source
// record: each kind keeps a process-wide store from record to twin and makes
// the twin on the first request. A property twin also describes a live
// object (its name and the twin of its type); that entry goes when the
// object is destroyed, so a later object at the same address gets its own.
//
// Threads: Create may be called from any thread. Each store has its own
// re-entrant lock, held while a twin is made and filled; filling takes the
// stores in one direction only (methods, signatures, properties or live
// objects, types), never back. A twin's fields are set once by Create and
// only read afterwards.
//
// Bad input: a null source record gives a twin stored under the null key
// with nothing filled; a null object gives a null pointer.
#include "presentation/IExternizable.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace sl {

class MethodInfo;
class PropertyInfo;
class SignatureInfo;
class TypeInfo;
class SerializableMethodInfo;
class SerializablePropertyInfo;

class SerializableTypeInfo : public IExternizable {
  SL_EXTERNIZABLE_CLASS(SerializableTypeInfo)
  SL_CREATABLE_CLASS(SerializableTypeInfo)

public:
  using SlBaseClass = IExternizable;
  SerializableTypeInfo();
  ~SerializableTypeInfo() override;
  static void reflectClass(ClassRecipe<SerializableTypeInfo>& recipe);

  static SmartPtr<SerializableTypeInfo> Create(const TypeInfo* source);
  void Init(const TypeInfo* source);

  const TypeInfo* mSourceInfo = nullptr;
  std::string mXmlName;
  std::string mCppName;
  SmartPtr<SerializableTypeInfo> mBaseClass;
  std::vector<SmartPtr<SerializableMethodInfo>> mMethods;
  std::vector<SmartPtr<SerializablePropertyInfo>> mProperties;
  std::map<std::string, std::string> mAnnotations;
  unsigned int mTypeTraits = 0;
  SmartPtr<SerializableTypeInfo> mNestedType;
  std::uint64_t mReserved = 0;
};

class SerializablePropertyInfo : public IExternizable {
  SL_EXTERNIZABLE_CLASS(SerializablePropertyInfo)
  SL_CREATABLE_CLASS(SerializablePropertyInfo)

public:
  using SlBaseClass = IExternizable;
  static const std::string cRootInstanceComment;  // "this is a root instance."

  SerializablePropertyInfo();
  ~SerializablePropertyInfo() override;
  static void reflectClass(ClassRecipe<SerializablePropertyInfo>& recipe);

  static SmartPtr<SerializablePropertyInfo> Create(const PropertyInfo* source);
  // The description of a live object, kept while the object lives.
  static SmartPtr<SerializablePropertyInfo> Create(const IExternizable* object);
  // Drops the description of an object that is being destroyed.
  static void Forget(const IExternizable* object);
  void Init(const PropertyInfo* source);

  const PropertyInfo* mSourceInfo = nullptr;
  SmartPtr<SerializableTypeInfo> mType;
  std::string mName;
  std::string mComment;
};

class SerializableSignatureInfo : public IExternizable {
  SL_EXTERNIZABLE_CLASS(SerializableSignatureInfo)
  SL_CREATABLE_CLASS(SerializableSignatureInfo)

public:
  using SlBaseClass = IExternizable;
  SerializableSignatureInfo();
  ~SerializableSignatureInfo() override;
  static void reflectClass(ClassRecipe<SerializableSignatureInfo>& recipe);

  static SmartPtr<SerializableSignatureInfo> Create(const SignatureInfo* source);
  void Init(const SignatureInfo* source);

  const SignatureInfo* mSourceInfo = nullptr;
  SmartPtr<SerializableTypeInfo> mResult;
  std::vector<SmartPtr<SerializableTypeInfo>> mArguments;
  bool mIsCreate = false;
  bool mIsStatic = false;
};

class SerializableMethodInfo : public IExternizable {
  SL_EXTERNIZABLE_CLASS(SerializableMethodInfo)
  SL_CREATABLE_CLASS(SerializableMethodInfo)

public:
  using SlBaseClass = IExternizable;
  SerializableMethodInfo();
  ~SerializableMethodInfo() override;
  static void reflectClass(ClassRecipe<SerializableMethodInfo>& recipe);

  static SmartPtr<SerializableMethodInfo> Create(const MethodInfo* source);
  void Init(const MethodInfo* source);

  const MethodInfo* mSourceInfo = nullptr;
  std::string mFuncName;
  std::string mComment;
  SmartPtr<SerializableSignatureInfo> mSignature;
  int mAttributes = 0;
};

}  // namespace sl
