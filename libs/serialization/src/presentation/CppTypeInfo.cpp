#include "presentation/CppTypeInfo.h"

#include "ClassVersion.h"
#include "EnumNameTable.h"
#include "Reflection.h"
#include "log/FullLog.h"
#include "log/LogManipulators.h"
#include "presentation/MethodInfo.h"
#include "presentation/PropertyInfo.h"
#include "presentation/SignatureInfo.h"
#include "presentation/TypeAssets.h"

#include <cstring>
#include <istream>
#include <ostream>

namespace sl {

const std::string TypeInfo::cOverwriteXmlTypeName HX_NAME_TABLE_INIT = "OverwriteXmlTypeName";
const std::string TypeInfo::cDeclarationPath HX_NAME_TABLE_INIT = "DeclarationPath";
const std::string TypeInfo::cDeclarationLine HX_NAME_TABLE_INIT = "DeclarationLine";

namespace {

const std::string gNoName HX_NAME_TABLE_INIT;

std::string text(const char* s) { return s != nullptr ? std::string(s) : std::string(); }

// The record's key for an address: the given bytes, zeros after them.
void makeAddressKey(unsigned char (&key)[16], const unsigned char* address, int length)
{
  std::memset(key, 0, sizeof key);
  if (address == nullptr || length <= 0) return;
  std::memcpy(key, address, length < 16 ? static_cast<std::size_t>(length) : 16);
}

}  // namespace

const hx::EnumNameTable TypeTraitsConstants2String HX_NAME_TABLE_INIT = hx::makeEnumNameTable({
    HX_ENUM_NAME(TypeInfo::IS_INTRINSINC),
    HX_ENUM_NAME(TypeInfo::IS_CLASS),
    HX_ENUM_NAME(TypeInfo::IS_POINTER),
    HX_ENUM_NAME(TypeInfo::IS_SMART_POINTER),
    HX_ENUM_NAME(TypeInfo::IS_ARRAY),
    HX_ENUM_NAME(TypeInfo::IS_SORTED_ARRAY),
    HX_ENUM_NAME(TypeInfo::IS_ASSOCIATED_ARRAY),
    HX_ENUM_NAME(TypeInfo::IS_CONST),
    HX_ENUM_NAME(TypeInfo::IS_STATIC),
    HX_ENUM_NAME(TypeInfo::IS_VOID),
    HX_ENUM_NAME(TypeInfo::IS_ENUM),
    HX_ENUM_NAME(TypeInfo::IS_UNKNOWN),
});

namespace {
constinit hx::EnumReverseTable gTypeTraitsNames;
}

TypeInfo::TypeInfo(const char* qualifiedName, unsigned int traits, const TypeInfo* nested,
                   SerializeFunction serialize, DeserializeFunction deserialize)
    : mScope(GetScope(qualifiedName)),
      mXmlName(GetClass(qualifiedName)),
      mTypeName(mXmlName),
      mSerialize(serialize),
      mDeserialize(deserialize),
      mTypeTraits(traits),
      mNestedTypes{nested}
{
}

TypeInfo::TypeInfo(const std::string& qualifiedName, unsigned int traits, const TypeInfo* nested,
                   SerializeFunction serialize, DeserializeFunction deserialize)
    : TypeInfo(qualifiedName.c_str(), traits, nested, serialize, deserialize)
{
}

TypeInfo::TypeInfo(const char* scope, const char* typeName, const char* xmlName, unsigned int traits,
                   const TypeInfo* nested, SerializeFunction serialize, DeserializeFunction deserialize)
    : TypeInfo(scope, typeName, xmlName, traits, std::vector<const TypeInfo*>{nested}, serialize, deserialize)
{
}

TypeInfo::TypeInfo(const char* scope, const char* typeName, const char* xmlName, unsigned int traits,
                   const std::vector<const TypeInfo*>& nested, SerializeFunction serialize,
                   DeserializeFunction deserialize)
    : mScope(text(scope)),
      mXmlName(text(xmlName)),
      mTypeName(text(typeName)),
      mSerialize(serialize),
      mDeserialize(deserialize),
      mTypeTraits(traits),
      mNestedTypes(nested)
{
}

TypeInfo::~TypeInfo() = default;

std::string TypeInfo::NormalizeFullCppName(const std::string& name)
{
  std::string result = name;
  std::string::size_type position = 0;
  while ((position = result.find('<', position)) != std::string::npos) {
    const std::string::size_type close = result.find('>', position + 1);
    if (close == std::string::npos) break;
    for (std::string::size_type i = position + 1; i < close; ++i) {
      if (result[i] == ' ' || result[i] == ':') result[i] = '_';
    }
    result[position] = '_';
    result.erase(close, 1);
  }
  return result;
}

namespace {

void splitScopeAndClass(const char* qualifiedName, std::string& scope, std::string& cls)
{
  std::string name = TypeInfo::NormalizeFullCppName(text(qualifiedName));
  std::string::size_type colon = name.rfind(':');
  if (colon == std::string::npos) {
    scope.clear();
    cls = name;
    return;
  }
  // Drop the function: the last ':' and the character before it.
  name.erase(colon == 0 ? 0 : colon - 1);
  colon = name.rfind(':');
  if (colon == std::string::npos) {
    scope.clear();
    cls = name;
    return;
  }
  cls = name.substr(colon + 1);
  scope = name.substr(0, colon == 0 ? 0 : colon - 1);
}

}  // namespace

std::string TypeInfo::GetScope(const char* qualifiedName)
{
  std::string scope, cls;
  splitScopeAndClass(qualifiedName, scope, cls);
  return scope;
}

std::string TypeInfo::GetClass(const char* qualifiedName)
{
  std::string scope, cls;
  splitScopeAndClass(qualifiedName, scope, cls);
  return cls;
}

const std::string& TypeInfo::GetCppName() const
{
  std::call_once(mCppNameBuilt, [this] {
    if (mCppName.empty()) {
      std::string name;
      const bool isStatic = (mTypeTraits & IS_STATIC) != 0;
      const bool isConst = (mTypeTraits & IS_CONST) != 0;
      if (isStatic && isConst) {
        name = "static const ";
      } else if (isConst) {
        name = "const ";
      } else if (isStatic) {
        name = "static ";
      }
      if (!mScope.empty()) name += mScope + "::";
      name += mTypeName;
      mCppName = name;
    }
  });
  return mCppName;
}

void TypeInfo::SetXmlName(const char* xmlName)
{
  if (xmlName != nullptr) mXmlName = xmlName;
}

void TypeInfo::SetBaseClass(const TypeInfo* base, unsigned long offset)
{
  mBaseClass = base;
  mBaseOffset = offset;
}

void TypeInfo::AddDerivedClass(const TypeInfo* derived) const { mDerivedClasses.insert(derived); }

void TypeInfo::LinkParentAndDerived(TypeInfo* base, unsigned long offset, TypeInfo* derived)
{
  if (derived == nullptr) return;
  derived->SetBaseClass(base, offset);
  if (base != nullptr) base->AddDerivedClass(derived);
}

bool TypeInfo::hasBaseClass(const std::string& xmlName) const
{
  for (const TypeInfo* record = this; record != nullptr; record = record->mBaseClass) {
    if (record->mXmlName == xmlName) return true;
  }
  return false;
}

void TypeInfo::AddMethod(const MethodInfo* method)
{
  if (method == nullptr) return;
  mMethodsByName[method->mName] = method;
  mMethodNamesByAddress[method->mMemberAddress] = method->mName;
  if (mMethodsByName.size() != mMethodNamesByAddress.size()) {
    HX_LOG(hx::LogError) << "func \"" << method->mName << "\" has not a unique adress, has it an empty body?!";
  }
  mMethods.push_back(method);
}

const MethodInfo* TypeInfo::GetMethod(const std::string& name) const
{
  for (const TypeInfo* record = this; record != nullptr; record = record->mBaseClass) {
    const auto found = record->mMethodsByName.find(name);
    if (found != record->mMethodsByName.end()) return found->second;
  }
  return nullptr;
}

bool TypeInfo::HasMethod(const std::string& name) const { return GetMethod(name) != nullptr; }

const std::string& TypeInfo::GetMethodNameHelper(const unsigned char* address, int length) const
{
  unsigned char key[16];
  makeAddressKey(key, address, length);
  for (const TypeInfo* record = this; record != nullptr; record = record->mBaseClass) {
    const auto found = record->mMethodNamesByAddress.find(key);
    if (found != record->mMethodNamesByAddress.end()) return found->second;
  }
  return gNoName;
}

const std::string& TypeInfo::GetMethodNameHelper_w_Message(const unsigned char* address, int length) const
{
  const std::string& name = GetMethodNameHelper(address, length);
  if (name.empty()) {
    HX_LOG(hx::LogError) << "this: $" << static_cast<const void*>(this)
                         << " : could not identify requested method signature!";
  }
  return name;
}

PropertyInfo* TypeInfo::CreateAndAddPropertyInfo(const std::string& name, const TypeInfo* type,
                                                  unsigned long offset, const char*)
{
  auto* property = new PropertyInfo(type, name, offset);
  gAllocatedPropertyInfo.insert(property);
  mPropertiesByName[name] = property;
  mProperties.push_back(property);
  return property;
}

void TypeInfo::AddEnumProperty(const std::string& value, const std::string& name, const char* comment)
{
  const TypeInfo* type = RpcProperty<std::string, IS_STATIC | IS_CONST>::getStaticTypeInfo();
  auto* copy = new std::string(value);
  gAllocatedStrings.insert(copy);
  CreateAndAddPropertyInfo(name, type, reinterpret_cast<unsigned long>(copy), comment);
}

void TypeInfo::AddEnumProperty(const char* value, const std::string& name, const char* comment)
{
  AddEnumProperty(text(value), name, comment);
}

void TypeInfo::SetCustomTrait(const std::string& name, unsigned long value) { mCustomTraits[name] = value; }

long TypeInfo::GetCustomTrait(const std::string& name) const
{
  for (const TypeInfo* record = this; record != nullptr; record = record->mBaseClass) {
    const auto found = record->mCustomTraits.find(name);
    if (found != record->mCustomTraits.end()) return static_cast<long>(found->second);
  }
  return -1;
}

const std::string& TypeInfo::GetAnnotation(const std::string& key) const
{
  const auto found = mAnnotations.find(key);
  return found != mAnnotations.end() ? found->second : gNoName;
}

void TypeInfo::onFinishReflectionSetup(TypeInfo* record)
{
  if (record == nullptr) return;
  const std::string& overwrite = record->GetAnnotation(cOverwriteXmlTypeName);
  if (!overwrite.empty()) record->mXmlName = overwrite;
}

std::ostream& operator<<(std::ostream& os, const TypeInfo& record)
{
  os << "struct " << record.GetCppName();
  if (record.mBaseClass != nullptr) os << ": " << record.mBaseClass->GetCppName();
  os << " {" << std::endl;
  hx::FullLog::incTab(1);
  if (record.mClassVersion != nullptr) {
    os << hx::tab << "/* class version info:" << std::endl;
    os << hx::tab << *record.mClassVersion << std::endl;
    os << hx::tab << "*/" << std::endl;
  }
  for (const MethodInfo* method : record.mMethods) os << hx::tab << *method << std::endl;
  for (const PropertyInfo* property : record.mProperties) os << hx::tab << *property << std::endl;
  os << "};";
  hx::FullLog::incTab(-1);
  return os;
}

std::ostream& operator<<(std::ostream& os, const PropertyInfo& property)
{
  os << (property.mType != nullptr ? property.mType->GetCppName() : std::string()) << " " << property.mName << ";";
  return os;
}

std::ostream& operator<<(std::ostream& os, TypeInfo::TypeTraitsConstants value)
{
  return hx::printEnumValue(os, TypeTraitsConstants2String, "TypeInfo_TypeTraitsConstants",
                            static_cast<int>(value));
}

std::istream& operator>>(std::istream& is, TypeInfo::TypeTraitsConstants& value)
{
  int number = static_cast<int>(value);
  hx::parseEnumValue(is, TypeTraitsConstants2String, gTypeTraitsNames, number);
  if (!is.fail()) value = static_cast<TypeInfo::TypeTraitsConstants>(number);
  return is;
}

}  // namespace sl
