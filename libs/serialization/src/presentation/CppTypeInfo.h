#pragma once
// sl::TypeInfo: the type record of one type whose values cross a process
// boundary, or of one class whose objects are called remotely. It names the
// type three ways (namespace scope, native type name, XML name on the wire),
// links the reflected base class and the derived classes, lists the
// remotely callable methods and the reflected properties, and carries the
// value codec, annotations, custom traits, factory and class version.
//
// Records are built once, under sl::gCreateTypeLock (CreateTypeLock.h), and
// are read-only afterwards, so any thread may read them without a lock. The
// exceptions are filled safely by their first user: the native-name cache
// (GetCppName) and, on class records, the value codec that sl::RpcProperty
// attaches under the create lock. A record does not own the method,
// property, signature or nested records it points to: those live in the
// registries of TypeAssets.h until process end.
#include "presentation/EnumerationNames.h"

#include <cstring>
#include <iosfwd>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace sl {

class ClassVersion;
class ISerializable;
class Message;
class MethodInfo;
class PropertyInfo;

class TypeInfo {
public:
  enum TypeTraitsConstants : unsigned int {
    IS_UNKNOWN = 0,
    IS_INTRINSINC = 1,
    IS_CLASS = 2,
    IS_POINTER = 8,
    IS_SMART_POINTER = 16,
    IS_ARRAY = 32,
    IS_SORTED_ARRAY = 64,
    IS_ASSOCIATED_ARRAY = 128,
    IS_CONST = 256,
    IS_STATIC = 512,
    IS_VOID = 1024,
    IS_ENUM = 2048,
  };

  using SerializeFunction = void (*)(Message&, void*);
  using DeserializeFunction = void* (*)(void*, Message&);
  using Creator = ISerializable* (*)(const std::string& instanceName, BehaviourTraitsConstants behaviour, bool flag,
                                     unsigned int lifeCycle1, unsigned int lifeCycle2);

  // Orders member-function addresses by their 16 bytes.
  struct Compare4FuncAddr {
    bool operator()(const unsigned char* a, const unsigned char* b) const { return std::memcmp(a, b, 16) < 0; }
  };

  // From a qualified name: the scope and class of the name (GetScope,
  // GetClass); the class is both type and XML name. `nested` is kept as the
  // one nested record even when null.
  TypeInfo(const char* qualifiedName, unsigned int traits, const TypeInfo* nested, SerializeFunction serialize,
           DeserializeFunction deserialize);
  TypeInfo(const std::string& qualifiedName, unsigned int traits, const TypeInfo* nested, SerializeFunction serialize,
           DeserializeFunction deserialize);
  // From the three names as they are (null reads as empty).
  TypeInfo(const char* scope, const char* typeName, const char* xmlName, unsigned int traits, const TypeInfo* nested,
           SerializeFunction serialize, DeserializeFunction deserialize);
  TypeInfo(const char* scope, const char* typeName, const char* xmlName, unsigned int traits,
           const std::vector<const TypeInfo*>& nested, SerializeFunction serialize, DeserializeFunction deserialize);
  TypeInfo(const TypeInfo&) = delete;
  TypeInfo& operator=(const TypeInfo&) = delete;
  ~TypeInfo();

  // Name helpers. NormalizeFullCppName flattens template brackets
  // ("map<int, std::string>" gives "map_int,_std__string"); GetScope and
  // GetClass split a qualified function name "ns::Class::function" into
  // "ns" and "Class". Null texts read as empty.
  static std::string NormalizeFullCppName(const std::string& name);
  static std::string GetScope(const char* qualifiedName);
  static std::string GetClass(const char* qualifiedName);

  const char* GetXmlName_c_str() const { return mXmlName.c_str(); }
  const char* GetTypeName_c_str() const { return mTypeName.c_str(); }
  const char* GetCppName_c_str() const { return GetCppName().c_str(); }
  // "static const ", "const " or "static " as the traits say, the scope and
  // "::" when there is one, then the type name; built once.
  const std::string& GetCppName() const;
  // Null leaves the name unchanged.
  void SetXmlName(const char* xmlName);

  void SetBaseClass(const TypeInfo* base, unsigned long offset);
  void AddDerivedClass(const TypeInfo* derived) const;
  static void LinkParentAndDerived(TypeInfo* base, unsigned long offset, TypeInfo* derived);
  // True when this record or one up its base chain has the XML name.
  bool hasBaseClass(const std::string& xmlName) const;
  bool isBaseOf(const std::string& xmlName) const { return hasBaseClass(xmlName); }

  // Enters the method by name and by address (a later one of the same name
  // or address replaces the earlier in that map) and logs when two methods
  // share one address. Null is ignored.
  void AddMethod(const MethodInfo* method);
  // By name, up the base chain; the first record that has it wins.
  bool HasMethod(const std::string& name) const;
  const MethodInfo* GetMethod(const std::string& name) const;
  // The name of the method whose member-function pointer begins with the
  // `length` bytes (at most 16, zeros after them), up the base chain; an
  // empty text when none. The second form also logs the miss.
  const std::string& GetMethodNameHelper(const unsigned char* address, int length) const;
  const std::string& GetMethodNameHelper_w_Message(const unsigned char* address, int length) const;

  // A property of the type at `offset` (or, for a type with IS_STATIC, at
  // that absolute address); the comment is not kept.
  PropertyInfo* CreateAndAddPropertyInfo(const std::string& name, const TypeInfo* type, unsigned long offset,
                                         const char* comment);
  // A named string constant of the class (a constant, never written).
  void AddEnumProperty(const std::string& value, const std::string& name, const char* comment);
  void AddEnumProperty(const char* value, const std::string& name, const char* comment);

  void SetCustomTrait(const std::string& name, unsigned long value);
  // Up the base chain; -1 when no record has the trait.
  long GetCustomTrait(const std::string& name) const;
  // This record's own annotation, or an empty text.
  const std::string& GetAnnotation(const std::string& key) const;

  // The end of a class record's setup: a non-empty "OverwriteXmlTypeName"
  // annotation becomes the XML name.
  static void onFinishReflectionSetup(TypeInfo* record);

  static const std::string cOverwriteXmlTypeName;  // "OverwriteXmlTypeName"
  static const std::string cDeclarationPath;       // "DeclarationPath"
  static const std::string cDeclarationLine;       // "DeclarationLine"

  std::string mScope;
  std::string mXmlName;
  std::string mTypeName;
  mutable std::string mCppName;
  const TypeInfo* mBaseClass = nullptr;
  unsigned long mBaseOffset = 0;
  mutable std::set<const TypeInfo*> mDerivedClasses;
  std::map<std::string, const MethodInfo*> mMethodsByName;
  std::map<const unsigned char*, std::string, Compare4FuncAddr> mMethodNamesByAddress;
  std::vector<const MethodInfo*> mMethods;
  std::map<std::string, const PropertyInfo*> mPropertiesByName;
  std::vector<const PropertyInfo*> mProperties;
  SerializeFunction mSerialize = nullptr;
  DeserializeFunction mDeserialize = nullptr;
  std::map<std::string, std::string> mAnnotations;
  unsigned int mTypeTraits = IS_UNKNOWN;
  std::map<std::string, unsigned long> mCustomTraits;
  Creator mCreator = nullptr;
  std::vector<const TypeInfo*> mNestedTypes;
  const ClassVersion* mClassVersion = nullptr;

private:
  mutable std::once_flag mCppNameBuilt;
};

std::ostream& operator<<(std::ostream& os, const TypeInfo& record);
// The constant's name, or "unknown TypeInfo_TypeTraitsConstants id (<n>)".
std::ostream& operator<<(std::ostream& os, TypeInfo::TypeTraitsConstants value);
// One word naming a constant; any other word sets failbit and leaves the
// value unchanged.
std::istream& operator>>(std::istream& is, TypeInfo::TypeTraitsConstants& value);

}  // namespace sl
