#pragma once
// The value codecs and the method binding of the reflection.
//
// sl::RpcProperty<T, N> ties a native type T to its type record: it owns the
// record slot, makes the record on first use (built-in names, name patterns
// or the class's own record) and supplies the two functions that write one
// value of T into a sl::Message and read one back. N adds trait bits
// (IS_CONST, IS_STATIC) to the record it makes.
//
// sl::RpcCall<M> is the method record of a member-function pointer type M
// (returning void, up to nine parameters): it builds the signature from the
// parameters' codecs, decodes an incoming call's arguments and calls the
// member on the target.
//
// A reflected class declares its reflection with SL_REFLECTED_CLASS(Class)
// in its body and defines `static void reflectClass(sl::ClassRecipe<Class>&)`
// naming its behaviour bits, methods and properties. It may name its
// reflected base with `using SlBaseClass = Base;` and make itself creatable
// by name with SL_CREATABLE_CLASS(Class).
//
// Codecs run on any thread and hold no lock apart from the read hold of the
// record look-up; the values they read and write belong to the caller.
// Unknown kinds of values are logged on each use and produce nothing.
#include "ClassVersion.h"
#include "presentation/CppTypeInfo.h"
#include "presentation/CreateTypeLock.h"
#include "presentation/ISerializable.h"
#include "presentation/Message.h"
#include "presentation/MessageScopes.h"
#include "presentation/MethodInfo.h"
#include "presentation/SignatureInfo.h"
#include "presentation/StaticTypeInfo.h"

#include <cstdint>
#include <cstring>
#include <ctime>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace sl {

class IExternizable;

template <class T, unsigned int N = 0, class = void>
class RpcProperty;

// ---- the built-in names of the scalar types ------------------------------

template <class T>
struct TypeName;

#define SL_BUILTIN_TYPE_NAME(Type, cpp, xml, traits) \
  template <> \
  struct TypeName<Type> { \
    static constexpr const char* mCppName = cpp; \
    static constexpr const char* mXmlName = xml; \
    static constexpr unsigned int mTraits = traits; \
  }

SL_BUILTIN_TYPE_NAME(bool, "bool", "xs:boolean", 1);
SL_BUILTIN_TYPE_NAME(short, "signed short", "xs:int", 1);
SL_BUILTIN_TYPE_NAME(unsigned short, "unsigned short", "xs:int", 1);
SL_BUILTIN_TYPE_NAME(int, "signed int", "xs:int", 1);
SL_BUILTIN_TYPE_NAME(unsigned int, "unsigned int", "xs:int", 1);
SL_BUILTIN_TYPE_NAME(float, "float", "xs:float", 1);
SL_BUILTIN_TYPE_NAME(double, "double", "xs:double", 1);
SL_BUILTIN_TYPE_NAME(tm, "tm", "xs:dateTime", 1);
SL_BUILTIN_TYPE_NAME(hx::time::DateTime, "hx::time::DateTime", "xs:dateTime", 1);
SL_BUILTIN_TYPE_NAME(unsigned long, "ACE_UINT64", "xs:long", 1);
SL_BUILTIN_TYPE_NAME(long, "ACE_INT64", "xs:long", 1);
// 64-bit integers are written the same whichever of the two spellings of
// the platform a declaration uses.
SL_BUILTIN_TYPE_NAME(unsigned long long, "ACE_UINT64", "xs:long", 1);
SL_BUILTIN_TYPE_NAME(long long, "ACE_INT64", "xs:long", 1);
SL_BUILTIN_TYPE_NAME(std::string, "std::string", "xs:string", 1);
SL_BUILTIN_TYPE_NAME(const char*, "std::string", "xs:string", 1);
SL_BUILTIN_TYPE_NAME(hx::mem::MemoryAtomList, "hx::mem::MemoryAtomList", "sl:byteArray", 1);
SL_BUILTIN_TYPE_NAME(hx::Point, "hx::Point", "sl:Point", 0);
SL_BUILTIN_TYPE_NAME(hx::Rect, "hx::Rect", "sl:Rect", 0);
SL_BUILTIN_TYPE_NAME(hx::Region, "hx::Region", "sl:Region", 0);

#undef SL_BUILTIN_TYPE_NAME

namespace detail {

// Log lines of the codecs (kept out of the templates).
void logSerializeUnknown();
void logDeserializeUnknown();
void logCannotCreate(const TypeInfo* record);
void logMissingArguments(const MethodInfo* method);
// The type name out of the compiler's text of typeNameSource<T>().
std::string typeNameFromPrettyFunction(const char* pretty);

template <class T>
const char* typeNameSource()
{
  return __PRETTY_FUNCTION__;
}

// The qualified name of T's locator function: "ns::T::GetTypeInfoLocation".
template <class T>
std::string locatorName()
{
  return typeNameFromPrettyFunction(typeNameSource<T>()) + "::GetTypeInfoLocation";
}

template <class T>
concept Reflected = requires { typename T::SlReflectedClass; } && std::is_same_v<typename T::SlReflectedClass, T>;

template <class T>
concept Creatable = requires { typename T::SlCreatableClass; } && std::is_same_v<typename T::SlCreatableClass, T>;

// Asked only of complete types (the built-in ones may be incomplete here).
template <class T>
concept Serializable = std::is_base_of_v<ISerializable, T>;

template <class T>
concept Builtin = requires { TypeName<T>::mCppName; };

// An object of T can be made to read into.
template <class T>
concept Makeable = std::is_default_constructible_v<T> && !std::is_abstract_v<T>;

inline void* mutableAddress(const void* address) { return const_cast<void*>(address); }

inline void writeWith(const TypeInfo* record, Message& message, const void* address)
{
  if (record != nullptr && record->mSerialize != nullptr) record->mSerialize(message, mutableAddress(address));
}

inline void* readWith(const TypeInfo* record, void* address, Message& message)
{
  if (record != nullptr && record->mDeserialize != nullptr) return record->mDeserialize(address, message);
  return address;
}

// The "NULL" reference written for a missing object of the record's type.
void writeNullReference(Message& message, const TypeInfo* record);

// ---- plain values: one message operation each -----------------------------

template <class T>
struct ScalarCodec;

#define SL_SCALAR_CODEC(Type, Write, Read) \
  template <> \
  struct ScalarCodec<Type> { \
    static void write(Message& m, const Type& v) { m.Write(v); } \
    static void read(Message& m, Type& v) { m.Read(v); } \
  }

SL_SCALAR_CODEC(bool, WriteBool, ReadBool);
SL_SCALAR_CODEC(short, WriteSignedShort, ReadSignedShort);
SL_SCALAR_CODEC(unsigned short, WriteUnsignedShort, ReadUnsignedShort);
SL_SCALAR_CODEC(int, WriteSignedInt, ReadSignedInt);
SL_SCALAR_CODEC(unsigned int, WriteUnsignedInt, ReadUnsignedInt);
SL_SCALAR_CODEC(long, WriteSignedLong, ReadSignedLong);
SL_SCALAR_CODEC(unsigned long, WriteUnsignedLong, ReadUnsignedLong);
SL_SCALAR_CODEC(float, WriteFloat, ReadFloat);
SL_SCALAR_CODEC(double, WriteDouble, ReadDouble);
SL_SCALAR_CODEC(std::string, WriteString, ReadString);
SL_SCALAR_CODEC(hx::mem::MemoryAtomList, WriteBinary, ReadBinary);
SL_SCALAR_CODEC(hx::Point, WritePoint, ReadPoint);
SL_SCALAR_CODEC(hx::Rect, WriteRect, ReadRect);
SL_SCALAR_CODEC(hx::Region, WriteRegion, ReadRegion);
SL_SCALAR_CODEC(tm, WriteDateTime, ReadDateTime);
SL_SCALAR_CODEC(hx::time::DateTime, WriteDateTime, ReadDateTime);

#undef SL_SCALAR_CODEC

// The 64-bit spellings through long and unsigned long.
template <class Wide, class Native>
struct WidenedCodec {
  static void write(Message& m, const Wide& v) { ScalarCodec<Native>::write(m, static_cast<Native>(v)); }
  static void read(Message& m, Wide& v)
  {
    Native native = static_cast<Native>(v);
    ScalarCodec<Native>::read(m, native);
    v = static_cast<Wide>(native);
  }
};
template <>
struct ScalarCodec<long long> : WidenedCodec<long long, long> {};
template <>
struct ScalarCodec<unsigned long long> : WidenedCodec<unsigned long long, unsigned long> {};

// A text constant is written as a string; reading consumes the string, which
// has nowhere to go.
template <>
struct ScalarCodec<const char*> {
  static void write(Message& m, const char* const& v) { m.WriteString(v != nullptr ? std::string(v) : std::string()); }
  static void read(Message& m, const char*&)
  {
    std::string ignored;
    m.ReadString(ignored);
  }
};

// ---- kinds of types: how the record is made and how a value travels -------
// Each kind gives make(slot, extraTraits, serialize, deserialize) and, as
// templates over the RpcProperty that owns the record, write and read.

template <class T, class = void>
struct Kind;

// Helper for the kinds whose record is a pattern record.
inline TypeInfo* makePattern(TypeInfo*& slot, const TypeInfo* first, const TypeInfo* second, const char* scope,
                             const char* typePattern, const char* xmlPattern, const char* argument,
                             unsigned int traits, TypeInfo::SerializeFunction serialize,
                             TypeInfo::DeserializeFunction deserialize)
{
  return createStaticTypeInfo(slot, first, second, scope, typePattern, xmlPattern, argument, traits, serialize,
                              deserialize);
}

template <class T>
struct Kind<T, std::enable_if_t<Builtin<T>>> {
  static TypeInfo* make(TypeInfo*& slot, unsigned int extra, TypeInfo::SerializeFunction s,
                        TypeInfo::DeserializeFunction d)
  {
    return makePattern(slot, nullptr, nullptr, nullptr, TypeName<T>::mCppName, TypeName<T>::mXmlName, nullptr,
                       TypeName<T>::mTraits | extra, s, d);
  }
  template <class Self>
  static void write(Message& m, const void* address)
  {
    ScalarCodec<T>::write(m, *static_cast<const T*>(address));
  }
  template <class Self>
  static void* read(void* address, Message& m)
  {
    ScalarCodec<T>::read(m, *static_cast<T*>(address));
    return address;
  }
};

template <class T>
struct Kind<T, std::enable_if_t<std::is_enum_v<T>>> {
  static TypeInfo* make(TypeInfo*& slot, unsigned int extra, TypeInfo::SerializeFunction s,
                        TypeInfo::DeserializeFunction d)
  {
    return makePattern(slot, nullptr, nullptr, nullptr, "enum", "xs:int", nullptr,
                       TypeInfo::IS_ENUM | TypeInfo::IS_INTRINSINC | extra, s, d);
  }
  template <class Self>
  static void write(Message& m, const void* address)
  {
    m.WriteSignedInt(static_cast<int>(*static_cast<const T*>(address)));
  }
  // Through an int, whatever the enumeration's own size.
  template <class Self>
  static void* read(void* address, Message& m)
  {
    T& value = *static_cast<T*>(address);
    int number = static_cast<int>(value);
    m.ReadSignedInt(number);
    value = static_cast<T>(number);
    return address;
  }
};

template <>
struct Kind<void> {
  static TypeInfo* make(TypeInfo*& slot, unsigned int extra, TypeInfo::SerializeFunction s,
                        TypeInfo::DeserializeFunction d)
  {
    return makePattern(slot, nullptr, nullptr, nullptr, "void", "xs:void", nullptr, TypeInfo::IS_VOID | extra, s,
                       d);
  }
  template <class Self>
  static void write(Message&, const void*)
  {
  }
  template <class Self>
  static void* read(void* address, Message&)
  {
    return address;
  }
};

// Class values, with or without a record of their own: the object writes
// itself; a missing object is the "NULL" reference.
template <class T>
struct ClassValueCodec {
  template <class Self>
  static void write(Message& m, const void* address)
  {
    if (address == nullptr) {
      writeNullReference(m, Self::getStaticTypeInfo());
    } else if constexpr (Serializable<T>) {
      static_cast<const T*>(address)->serialize(m);
    } else {
      logSerializeUnknown();
    }
  }
  template <class Self>
  static void* read(void* address, Message& m)
  {
    if constexpr (Serializable<T>) {
      if (address != nullptr) static_cast<T*>(address)->deserialize(m);
    } else {
      logDeserializeUnknown();
    }
    return address;
  }
};

template <class T>
struct Kind<T, std::enable_if_t<!Builtin<T> && Serializable<T> && !Reflected<T>>> : ClassValueCodec<T> {
  static TypeInfo* make(TypeInfo*& slot, unsigned int extra, TypeInfo::SerializeFunction s,
                        TypeInfo::DeserializeFunction d)
  {
    return makePattern(slot, nullptr, nullptr, nullptr, "anonymous", "anonymous", nullptr,
                       TypeInfo::IS_CLASS | extra, s, d);
  }
};

template <class T>
struct Kind<T, std::enable_if_t<!Builtin<T> && Reflected<T>>> : ClassValueCodec<T> {};

// A type of no known kind: logged on each use.
template <class T>
struct UnknownKind {
  static TypeInfo* make(TypeInfo*& slot, unsigned int extra, TypeInfo::SerializeFunction s,
                        TypeInfo::DeserializeFunction d)
  {
    return makePattern(slot, nullptr, nullptr, nullptr, "unknown", "unknown", nullptr, TypeInfo::IS_UNKNOWN | extra,
                       s, d);
  }
  template <class Self>
  static void write(Message&, const void*)
  {
    logSerializeUnknown();
  }
  template <class Self>
  static void* read(void* address, Message&)
  {
    logDeserializeUnknown();
    return address;
  }
};

// vector, list, deque and set: an array of elements.
template <class C, unsigned int Traits>
struct SequenceKind {
  static constexpr std::size_t kReservedElements = 64;
  using Element = typename C::value_type;
  static const char* argument();
  static TypeInfo* make(TypeInfo*& slot, unsigned int extra, TypeInfo::SerializeFunction s,
                        TypeInfo::DeserializeFunction d, const char* name)
  {
    const TypeInfo* element = RpcProperty<Element>::getStaticTypeInfo();
    return makePattern(slot, element, nullptr, "std", "%s<%cpp0>", "sl:array[%xml0]", name, Traits | extra, s, d);
  }
  template <class Self>
  static void write(Message& m, const void* address)
  {
    const TypeInfo* self = Self::getStaticTypeInfo();
    const TypeInfo* element = self->mNestedTypes.front();
    WriteArrayScope array(m, (element->mTypeTraits & TypeInfo::IS_INTRINSINC) == 0, self->GetXmlName_c_str());
    for (const Element& value : *static_cast<const C*>(address)) writeWith(element, m, &value);
  }
  // The target is emptied first; a repeated element of a set is kept once.
  template <class Self>
  static void* read(void* address, Message& m)
  {
    const TypeInfo* element = Self::getStaticTypeInfo()->mNestedTypes.front();
    C& target = *static_cast<C*>(address);
    ReadArrayScope array(m);
    target.clear();
    // The count comes with the message: room for a short array is made at
    // once, never for more than a received count could claim in vain.
    if constexpr (requires { target.reserve(std::size_t{}); })
      target.reserve(array.count() < kReservedElements ? array.count() : kReservedElements);
    for (unsigned int i = 0; i < array.count(); ++i) {
      Element value{};
      readWith(element, &value, m);
      target.insert(target.end(), std::move(value));
    }
    return address;
  }
};

#define SL_SEQUENCE_KIND(Container, name, traits) \
  template <class E, class A> \
  struct Kind<Container<E, A>> : SequenceKind<Container<E, A>, traits> { \
    static TypeInfo* make(TypeInfo*& slot, unsigned int extra, TypeInfo::SerializeFunction s, \
                          TypeInfo::DeserializeFunction d) \
    { \
      return SequenceKind<Container<E, A>, traits>::make(slot, extra, s, d, name); \
    } \
  }

SL_SEQUENCE_KIND(std::vector, "vector", TypeInfo::IS_ARRAY);
SL_SEQUENCE_KIND(std::list, "list", TypeInfo::IS_ARRAY);
SL_SEQUENCE_KIND(std::deque, "deque", TypeInfo::IS_ARRAY);

#undef SL_SEQUENCE_KIND

template <class E, class Less, class A>
struct Kind<std::set<E, Less, A>> : SequenceKind<std::set<E, Less, A>, TypeInfo::IS_SORTED_ARRAY> {
  static TypeInfo* make(TypeInfo*& slot, unsigned int extra, TypeInfo::SerializeFunction s,
                        TypeInfo::DeserializeFunction d)
  {
    return SequenceKind<std::set<E, Less, A>, TypeInfo::IS_SORTED_ARRAY>::make(slot, extra, s, d, "set");
  }
};

// map and multimap: an array of pairs (key, value) in key order.
template <class C>
struct MapKind {
  using Key = typename C::key_type;
  using Value = typename C::mapped_type;
  static TypeInfo* make(TypeInfo*& slot, unsigned int extra, TypeInfo::SerializeFunction s,
                        TypeInfo::DeserializeFunction d, const char* name)
  {
    const TypeInfo* key = RpcProperty<Key>::getStaticTypeInfo();
    const TypeInfo* value = RpcProperty<Value>::getStaticTypeInfo();
    return makePattern(slot, key, value, "std", "%s<%cpp0,%cpp1>", "sl:dict[%xml0,%xml1]", name,
                       TypeInfo::IS_ASSOCIATED_ARRAY | extra, s, d);
  }
  template <class Self>
  static void write(Message& m, const void* address)
  {
    const TypeInfo* self = Self::getStaticTypeInfo();
    const TypeInfo* key = self->mNestedTypes[0];
    const TypeInfo* value = self->mNestedTypes[1];
    WriteArrayScope array(m, true, self->GetXmlName_c_str());
    for (const auto& entry : *static_cast<const C*>(address)) {
      WritePairScope pair(m);
      writeWith(key, m, &entry.first);
      writeWith(value, m, &entry.second);
    }
  }
  // The target is emptied first; in a map a repeated key keeps its first
  // value. Texts hold their pairs in key order, so each goes in at the end
  // without a search.
  template <class Self>
  static void* read(void* address, Message& m)
  {
    const TypeInfo* self = Self::getStaticTypeInfo();
    const TypeInfo* keyRecord = self->mNestedTypes[0];
    const TypeInfo* valueRecord = self->mNestedTypes[1];
    C& target = *static_cast<C*>(address);
    ReadArrayScope array(m);
    target.clear();
    for (unsigned int i = 0; i < array.count(); ++i) {
      ReadPairScope pair(m);
      Key key{};
      Value value{};
      readWith(keyRecord, &key, m);
      readWith(valueRecord, &value, m);
      target.insert(target.end(), std::make_pair(std::move(key), std::move(value)));
    }
    return address;
  }
};

template <class K, class V, class Less, class A>
struct Kind<std::map<K, V, Less, A>> : MapKind<std::map<K, V, Less, A>> {
  static TypeInfo* make(TypeInfo*& slot, unsigned int extra, TypeInfo::SerializeFunction s,
                        TypeInfo::DeserializeFunction d)
  {
    return MapKind<std::map<K, V, Less, A>>::make(slot, extra, s, d, "map");
  }
};

template <class K, class V, class Less, class A>
struct Kind<std::multimap<K, V, Less, A>> : MapKind<std::multimap<K, V, Less, A>> {
  static TypeInfo* make(TypeInfo*& slot, unsigned int extra, TypeInfo::SerializeFunction s,
                        TypeInfo::DeserializeFunction d)
  {
    return MapKind<std::multimap<K, V, Less, A>>::make(slot, extra, s, d, "multimap");
  }
};

// A pair: a structured value of the pair's type holding one pair.
template <class A, class B>
struct Kind<std::pair<A, B>> {
  using Pair = std::pair<A, B>;
  static constexpr unsigned int cPairTraits = TypeInfo::IS_CLASS | 4096;
  static TypeInfo* make(TypeInfo*& slot, unsigned int extra, TypeInfo::SerializeFunction s,
                        TypeInfo::DeserializeFunction d)
  {
    const TypeInfo* first = RpcProperty<A>::getStaticTypeInfo();
    const TypeInfo* second = RpcProperty<B>::getStaticTypeInfo();
    return makePattern(slot, first, second, "std", "pair<%cpp0,%cpp1>", "sl:pair[%xml0,%xml1]", nullptr,
                       cPairTraits | extra, s, d);
  }
  template <class Self>
  static void write(Message& m, const void* address)
  {
    const TypeInfo* self = Self::getStaticTypeInfo();
    const Pair& value = *static_cast<const Pair*>(address);
    WriteComplexTypeScope complex(m, self->GetXmlName_c_str());
    WritePairScope pair(m);
    writeWith(self->mNestedTypes[0], m, &value.first);
    writeWith(self->mNestedTypes[1], m, &value.second);
  }
  template <class Self>
  static void* read(void* address, Message& m)
  {
    const TypeInfo* self = Self::getStaticTypeInfo();
    Pair& value = *static_cast<Pair*>(address);
    ReadComplexTypeScope complex(m);
    ReadPairScope pair(m);
    readWith(self->mNestedTypes[0], &value.first, m);
    readWith(self->mNestedTypes[1], &value.second, m);
    return address;
  }
};

// Reads the object a pointer refers to: a reference gives null (it is never
// resolved here); otherwise a new T is made and read, and the object that
// reading returns is the result (the new one is deleted when that is another
// one). Store receives the result; a T that cannot be made gives null, the
// value being skipped.
template <class T, class Store>
void readPointee(const TypeInfo* record, Message& m, Store&& store)
{
  TryReadReferenceScope reference(m);
  if (!reference.reference().empty()) {
    store(nullptr);
    return;
  }
  (void)m.ReadTypeName();
  if constexpr (Makeable<T>) {
    // Held until reading is done: a read that throws (bad input) must not
    // leak the new object.
    std::unique_ptr<T> fresh(new T());
    T* result = static_cast<T*>(readWith(record, fresh.get(), m));
    if (result == fresh.get()) (void)fresh.release();
    store(result);
  } else {
    logCannotCreate(record);
    ReadComplexTypeScope skipped(m);
    store(nullptr);
  }
}

// The pointee's record writes the object; a null pointer is the "NULL"
// reference of the pointee's type.
inline void writePointee(const TypeInfo* record, Message& m, const void* object)
{
  if (object == nullptr) {
    writeNullReference(m, record);
  } else {
    writeWith(record, m, object);
  }
}

template <class T>
struct Kind<T*, std::enable_if_t<!Builtin<T*>>> {
  using Pointee = std::remove_cv_t<T>;
  static TypeInfo* make(TypeInfo*& slot, unsigned int extra, TypeInfo::SerializeFunction s,
                        TypeInfo::DeserializeFunction d)
  {
    const TypeInfo* pointee = RpcProperty<T>::getStaticTypeInfo();
    return makePattern(slot, pointee, nullptr, nullptr, "%cpp0*", "%xml0", nullptr, TypeInfo::IS_POINTER | extra, s,
                       d);
  }
  template <class Self>
  static void write(Message& m, const void* address)
  {
    writePointee(Self::getStaticTypeInfo()->mNestedTypes.front(), m, *static_cast<T* const*>(address));
  }
  // The reading side owns the new object.
  template <class Self>
  static void* read(void* address, Message& m)
  {
    T*& target = *static_cast<T**>(address);
    readPointee<Pointee>(Self::getStaticTypeInfo()->mNestedTypes.front(), m,
                         [&target](Pointee* object) { target = object; });
    return address;
  }
};

template <class T>
struct Kind<hx::smart_ptr::SmartPtr<T>> {
  using Pointee = std::remove_cv_t<T>;
  static TypeInfo* make(TypeInfo*& slot, unsigned int extra, TypeInfo::SerializeFunction s,
                        TypeInfo::DeserializeFunction d)
  {
    const TypeInfo* pointee = RpcProperty<T>::getStaticTypeInfo();
    return makePattern(slot, pointee, nullptr, "hx::smart_ptr", "SmartPtr<%cpp0>", "%xml0", nullptr,
                       TypeInfo::IS_SMART_POINTER | extra, s, d);
  }
  template <class Self>
  static void write(Message& m, const void* address)
  {
    writePointee(Self::getStaticTypeInfo()->mNestedTypes.front(), m,
                 static_cast<const hx::smart_ptr::SmartPtr<T>*>(address)->get());
  }
  // The pointer takes ownership of the new object.
  template <class Self>
  static void* read(void* address, Message& m)
  {
    auto& target = *static_cast<hx::smart_ptr::SmartPtr<T>*>(address);
    readPointee<Pointee>(Self::getStaticTypeInfo()->mNestedTypes.front(), m,
                         [&target](Pointee* object) { target = object; });
    return address;
  }
};

template <class T>
concept HasKind = requires { &Kind<T>::make; } || (!Builtin<T> && Reflected<T>);

template <class T>
using KindOf = std::conditional_t<HasKind<T>, Kind<T>, UnknownKind<T>>;

// The class of a member-function pointer and its parameters.
template <class M>
struct MemberFunction;
template <class C, class... A>
struct MemberFunction<void (C::*)(A...)> {
  using ClassType = C;
  using Params = std::tuple<A...>;
};
template <class C, class... A>
struct MemberFunction<void (C::*)(A...) const> {
  using ClassType = const C;
  using Params = std::tuple<A...>;
};

// The invocation target of a call as the class of the member. For classes
// that are no remote objects the target is the object's own address.
template <class C>
C* fromInvocationTarget(IExternizable* target)
{
  if constexpr (std::is_base_of_v<IExternizable, std::remove_cv_t<C>>) {
    return static_cast<C*>(target);
  } else {
    return reinterpret_cast<C*>(target);
  }
}

}  // namespace detail

template <class C>
IExternizable* toInvocationTarget(C* object)
{
  if constexpr (std::is_base_of_v<IExternizable, std::remove_cv_t<C>>) {
    return static_cast<IExternizable*>(object);
  } else {
    return reinterpret_cast<IExternizable*>(const_cast<std::remove_cv_t<C>*>(object));
  }
}

// ---- the value codec --------------------------------------------------------

template <class T, unsigned int N, class>
class RpcProperty {
  using Plain = std::remove_cv_t<T>;
  using Codec = detail::KindOf<Plain>;
  static constexpr unsigned int cExtraTraits = N | (std::is_const_v<T> ? TypeInfo::IS_CONST : 0U);

public:
  static inline TypeInfo* gThisTypePtr = nullptr;

  // The record, made on first use; afterwards a read hold and a pointer
  // read, and from then on in each thread a read of the thread's own copy
  // of the pointer. A slot found set under a hold this call took belongs to
  // a finished build (builds run under the write lock) and never changes
  // again; a slot found while the thread builds is not kept.
  static TypeInfo* getStaticTypeInfo()
  {
    static thread_local TypeInfo* tSeen = nullptr;
    if (TypeInfo* seen = tSeen) return seen;
    {
      detail::CreateReadHold hold;
      if (TypeInfo* record = gThisTypePtr) {
        if (hold.taken()) tSeen = record;
        return record;
      }
    }
    if constexpr (detail::Reflected<Plain>) {
      // The class's own record, which receives this codec when it has none.
      return createOnce(gThisTypePtr, [](TypeInfo*& slot) {
        TypeInfo* record = Plain::getStaticTypeInfo();
        if (record->mSerialize == nullptr) record->mSerialize = &serialize;
        if (record->mDeserialize == nullptr) record->mDeserialize = &deserialize;
        slot = record;
      });
    } else {
      return Codec::make(gThisTypePtr, cExtraTraits, &serialize, &deserialize);
    }
  }

  static void serialize(Message& message, void* address)
  {
    Codec::template write<RpcProperty>(message, address);
  }
  static void* deserialize(void* address, Message& message)
  {
    return Codec::template read<RpcProperty>(address, message);
  }
};

template <unsigned int N, class V>
class RpcProperty<void, N, V> {
public:
  static inline TypeInfo* gThisTypePtr = nullptr;
  static TypeInfo* getStaticTypeInfo()
  {
    {
      detail::CreateReadHold hold;
      if (TypeInfo* record = gThisTypePtr) return record;
    }
    return detail::Kind<void>::make(gThisTypePtr, N, &serialize, &deserialize);
  }
  static void serialize(Message&, void*) {}
  static void* deserialize(void* address, Message&) { return address; }
};

// ---- the method binding ------------------------------------------------------

namespace detail {

template <std::size_t I, class Params>
struct ConstRefParam {
  using type = const std::nullptr_t&;
};
template <std::size_t I, class Params>
  requires(I < std::tuple_size_v<Params>)
struct ConstRefParam<I, Params> {
  using Param = std::tuple_element_t<I, Params>;
  using type = std::conditional_t<std::is_reference_v<Param>, Param, const Param&>;
};

template <class Param>
using ParamRecord = RpcProperty<std::remove_cv_t<std::remove_reference_t<Param>>>;

template <class M, class C, class... A>
class RpcCallBody : public MethodInfo {
  static_assert(sizeof(M) <= 16, "member-function pointers must fit the 16 address bytes");
  static_assert(sizeof...(A) <= 9, "methods take at most nine parameters");
  using Params = std::tuple<A...>;
  using Storage = std::tuple<std::decay_t<A>...>;

public:
  using ClassType = C;
  using Param0_w_ConstReference = typename ConstRefParam<0, Params>::type;
  using Param1_w_ConstReference = typename ConstRefParam<1, Params>::type;
  using Param2_w_ConstReference = typename ConstRefParam<2, Params>::type;
  using Param3_w_ConstReference = typename ConstRefParam<3, Params>::type;
  using Param4_w_ConstReference = typename ConstRefParam<4, Params>::type;
  using Param5_w_ConstReference = typename ConstRefParam<5, Params>::type;
  using Param6_w_ConstReference = typename ConstRefParam<6, Params>::type;
  using Param7_w_ConstReference = typename ConstRefParam<7, Params>::type;
  using Param8_w_ConstReference = typename ConstRefParam<8, Params>::type;

  using MethodInfo::MethodInfo;

  // The signature of M (the void record, then the parameters' records),
  // made once and shared by every method of this member-function type.
  static SignatureInfo* GetSignature()
  {
    static SignatureInfo* slot = nullptr;
    const TypeInfo* records[] = {RpcProperty<void>::getStaticTypeInfo(), ParamRecord<A>::getStaticTypeInfo()...};
    return MethodInfo::GetSignature(&slot, records, 1 + sizeof...(A), false);
  }

  // Default-constructed arguments, read from the message, then the call.
  void Invoke(IExternizable* target, Message& message) const override
  {
    Storage storage{};
    ArgContainer args;
    fill(storage, args, std::index_sequence_for<A...>{});
    if (mSignature != nullptr) mSignature->DeserializeArgs(message, args);
    rawInvoke(target, args);
  }

  void rawInvoke(IExternizable* target, const ArgContainer& args) const override
  {
    if (args.mCount < sizeof...(A) || !allPresent(args, std::index_sequence_for<A...>{})) {
      logMissingArguments(this);
      return;
    }
    M member;
    std::memcpy(static_cast<void*>(&member), mMemberAddress, sizeof member);
    call(fromInvocationTarget<C>(target), member, args, std::index_sequence_for<A...>{});
  }

private:
  template <std::size_t... I>
  static void fill(Storage& storage, ArgContainer& args, std::index_sequence<I...>)
  {
    ((args.mArgs[I] = static_cast<void*>(&std::get<I>(storage))), ...);
    args.mCount = sizeof...(A);
  }
  template <std::size_t... I>
  static bool allPresent(const ArgContainer& args, std::index_sequence<I...>)
  {
    return ((args.mArgs[I] != nullptr) && ... && true);
  }
  // The sanitizer's type check looks at the object after the member
  // pointer's this-adjustment and takes a member of a second base for a
  // wrong type, so it is left out here.
  template <std::size_t... I>
  __attribute__((no_sanitize("vptr"))) static void call(C* object, M member, const ArgContainer& args,
                                                          std::index_sequence<I...>)
  {
    (object->*member)(*static_cast<std::decay_t<A>*>(args.mArgs[I])...);
  }
};

template <class M>
struct RpcCallFor;
template <class C, class... A>
struct RpcCallFor<void (C::*)(A...)> {
  using type = RpcCallBody<void (C::*)(A...), C, A...>;
};
template <class C, class... A>
struct RpcCallFor<void (C::*)(A...) const> {
  using type = RpcCallBody<void (C::*)(A...) const, const C, A...>;
};

}  // namespace detail

template <class M>
class RpcCall : public detail::RpcCallFor<M>::type {
public:
  // Name, kind, signature, the member-function pointer's bytes and their
  // length (16), priority level. Made with new: the method registry owns it.
  RpcCall(const std::string& name, int attributes, const SignatureInfo* signature, const unsigned char* address,
          int length, PriorityLevel priority)
      : detail::RpcCallFor<M>::type(name, attributes, signature, address, length, priority)
  {
  }
  RpcCall(const std::string& name, int attributes, M member, PriorityLevel priority = 0)
      : RpcCall(name, attributes, RpcCall::GetSignature(), reinterpret_cast<const unsigned char*>(&member),
                sizeof member, priority)
  {
  }
};

// The bytes of a member-function pointer, as the method records keep them.
template <class M>
struct MemberAddress {
  explicit MemberAddress(M member) { std::memcpy(mBytes, static_cast<const void*>(&member), sizeof member); }
  unsigned char mBytes[sizeof(M)];
  static constexpr int cLength = sizeof(M);
};

// ---- class records -----------------------------------------------------------

namespace detail {

// The offset of the base sub-object (a non-virtual base) inside a C.
template <class C, class Base>
unsigned long baseOffset()
{
  alignas(C) static unsigned char probe[sizeof(C)];
  const C* object = reinterpret_cast<const C*>(probe);
  return static_cast<unsigned long>(reinterpret_cast<const unsigned char*>(static_cast<const Base*>(object)) - probe);
}

}  // namespace detail

template <class C>
class ClassRecipe {
public:
  explicit ClassRecipe(TypeInfo* record) : mRecord(record) {}

  TypeInfo* record() const { return mRecord; }

  // The behaviour bits objects of the class may be created with.
  void behaviour(unsigned long bits) { mRecord->SetCustomTrait(ISerializable::C_BEHAVIOUR_TRAIT, bits); }

  // A remotely callable member function of the kind (METHOD_*), at
  // priority level 0.
  template <class M>
  const MethodInfo* method(const std::string& name, int attributes, M member)
  {
    auto* record = new RpcCall<M>(name, attributes, member, 0);
    mRecord->AddMethod(record);
    return record;
  }

  // A reflected data member.
  template <class T, class Owner>
  const PropertyInfo* property(const std::string& name, T Owner::*member)
  {
    return mRecord->CreateAndAddPropertyInfo(name, RpcProperty<T>::getStaticTypeInfo(), offsetIn<C>(member), "");
  }
  // A data member of a member that is a plain value (not itself reflected),
  // so that a record can reflect the fields of a value it wraps: its place is
  // the outer member's offset plus the field's offset inside the value.
  template <class T, class Inner, class Value, class Owner>
  const PropertyInfo* property(const std::string& name, Value Owner::*outer, T Inner::*inner)
  {
    static_assert(std::is_base_of_v<Inner, Value>);
    return mRecord->CreateAndAddPropertyInfo(name, RpcProperty<T>::getStaticTypeInfo(),
                                             offsetIn<C>(outer) + offsetIn<Value>(inner), "");
  }
  // A static data member: its record carries IS_STATIC, its offset is its address.
  template <class T>
  const PropertyInfo* staticProperty(const std::string& name, T* address)
  {
    return mRecord->CreateAndAddPropertyInfo(name, RpcProperty<T, TypeInfo::IS_STATIC>::getStaticTypeInfo(),
                                             reinterpret_cast<unsigned long>(address), "");
  }
  // A named string constant.
  void enumProperty(const std::string& value, const std::string& name) { mRecord->AddEnumProperty(value, name, ""); }

private:
  // A data-member pointer holds the member's offset inside its class
  // (Itanium ABI); a member of a base of Class adds the base's offset.
  template <class Class, class T, class Owner>
  static unsigned long offsetIn(T Owner::*member)
  {
    static_assert(sizeof(member) == sizeof(std::ptrdiff_t));
    std::ptrdiff_t offset = 0;
    std::memcpy(&offset, static_cast<const void*>(&member), sizeof offset);
    if constexpr (!std::is_same_v<Owner, Class>)
      offset += static_cast<std::ptrdiff_t>(detail::baseOffset<Class, Owner>());
    return static_cast<unsigned long>(offset);
  }

  TypeInfo* mRecord;
};

namespace detail {

template <class C>
concept HasBase = requires { typename C::SlBaseClass; } && !std::is_same_v<typename C::SlBaseClass, C>;


template <class C>
ClassVersion* classVersion(const char* className)
{
  static ClassVersion version(ClassVersion::Type(64), className, "Revision: 1.29 $", "Revision: 1.29 $");
  return &version;
}

}  // namespace detail

// The class record of C, built once by the class recipe: the slot is set
// first (so the class may refer to itself while it is built), then class
// version, creator, declaration annotations, base link, and what the class's
// reflectClass adds; finally the two finishing steps.
template <class C>
TypeInfo* buildClassTypeInfo(TypeInfo*& slot)
{
  {
    detail::CreateReadHold hold;
    if (TypeInfo* record = slot) return record;
  }
  return createOnce(slot, [](TypeInfo*& target) {
    TypeInfo* record = C::GetTypeInfoLocation();
    target = record;
    record->mClassVersion = detail::classVersion<C>(record->GetTypeName_c_str());
    if constexpr (detail::Creatable<C>) record->mCreator = &C::CreateClass_;
    const auto position = C::GetDeclPos();
    record->mAnnotations[TypeInfo::cDeclarationPath] = position.first;
    record->mAnnotations[TypeInfo::cDeclarationLine] = std::to_string(position.second);
    if constexpr (detail::HasBase<C>) {
      using Base = typename C::SlBaseClass;
      TypeInfo::LinkParentAndDerived(Base::getStaticTypeInfo(), detail::baseOffset<C, Base>(), record);
    }
    ClassRecipe<C> recipe(record);
    C::reflectClass(recipe);
    TypeInfo::onFinishReflectionSetup(record);
    if constexpr (requires { C::onFinishReflectionSetup(record); }) C::onFinishReflectionSetup(record);
  });
}

}  // namespace sl

// In the body of a reflected class: its record slot, locator, declaration
// position and getStaticTypeInfo. Leaves the access at public.
#define SL_REFLECTED_CLASS(Class) \
public: \
  using SlReflectedClass = Class; \
  static ::sl::TypeInfo* getStaticTypeInfo() { return ::sl::buildClassTypeInfo<Class>(gThisTypePtr_); } \
  static ::sl::TypeInfo* GetTypeInfoLocation() \
  { \
    static ::sl::TypeInfo record(::sl::detail::locatorName<Class>(), ::sl::TypeInfo::IS_CLASS, nullptr, nullptr, \
                                 nullptr); \
    return &record; \
  } \
  static std::pair<const char*, int> GetDeclPos() \
  { \
    static const char* const gFile = __FILE__; \
    return {gFile, __LINE__}; \
  } \
\
private: \
  static inline ::sl::TypeInfo* gThisTypePtr_ = nullptr; \
\
public:

// In the body of a reflected class that can be made by name.
#define SL_CREATABLE_CLASS(Class) \
public: \
  using SlCreatableClass = Class; \
  static ::sl::ISerializable* CreateClass_(const std::string& instanceName, ::sl::BehaviourTraitsConstants behaviour, \
                                           bool flag, unsigned int lifeCycle1, unsigned int lifeCycle2) \
  { \
    return ::sl::ISerializable::Create<Class>(instanceName, behaviour, flag, lifeCycle1, lifeCycle2); \
  }
