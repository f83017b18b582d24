#include "presentation/SerializableTypeInfo.h"

#include "presentation/CppTypeInfo.h"
#include "presentation/MethodInfo.h"
#include "presentation/PropertyInfo.h"
#include "presentation/SignatureInfo.h"

#include <atomic>
#include <mutex>

namespace sl {

namespace {

const char* const gDeclarationPath = "libs/serialization/src/presentation/SerializableTypeInfo";

template <class Source, class Twin>
using Store = hx::threading::CreateLockableType<std::map<const Source*, SmartPtr<Twin>>>;

// The stores live until the process ends and are never destroyed: objects
// destroyed during static destruction still look into the store of live
// objects.
template <class Source, class Twin>
Store<Source, Twin>& storeOf()
{
  static auto* store = new Store<Source, Twin>();
  return *store;
}

Store<IExternizable, SerializablePropertyInfo>& knownObjects()
{
  static auto* store = new Store<IExternizable, SerializablePropertyInfo>();
  return *store;
}
// Entries of knownObjects, so that destroying an object that was never
// described takes no lock.
std::atomic<std::size_t> gKnownObjectCount{0};

// The entry is made and stored before it is filled, so that filling which
// meets the same record again finds it instead of making a second twin.
template <class Twin, class Source>
SmartPtr<Twin> twinOf(const Source* source)
{
  Store<Source, Twin>& store = storeOf<Source, Twin>();
  std::lock_guard<Store<Source, Twin>> hold(store);
  auto found = store.find(source);
  if (found != store.end()) return found->second;
  SmartPtr<Twin> twin(new Twin());
  store.emplace(source, twin);
  twin->Init(source);
  return twin;
}

template <class C>
void describeClass(ClassRecipe<C>& recipe, int line)
{
  TypeInfo* record = recipe.record();
  record->mAnnotations[TypeInfo::cDeclarationPath] = gDeclarationPath;
  record->mAnnotations[TypeInfo::cDeclarationLine] = std::to_string(line);
  recipe.behaviour(IS_SYSTEM);
}

}  // namespace

// ---- type twins -----------------------------------------------------------------

SerializableTypeInfo::SerializableTypeInfo() : IExternizable(hx::Empty{}) {}

SerializableTypeInfo::~SerializableTypeInfo() = default;

void SerializableTypeInfo::reflectClass(ClassRecipe<SerializableTypeInfo>& recipe)
{
  describeClass(recipe, 68);
  recipe.property("mXmlName", &SerializableTypeInfo::mXmlName);
  recipe.property("mCppName", &SerializableTypeInfo::mCppName);
  recipe.property("mBaseClass", &SerializableTypeInfo::mBaseClass);
  recipe.property("mMethods", &SerializableTypeInfo::mMethods);
  recipe.property("mProperties", &SerializableTypeInfo::mProperties);
  recipe.property("mAnnotations", &SerializableTypeInfo::mAnnotations);
  recipe.property("mTypeTraits", &SerializableTypeInfo::mTypeTraits);
  recipe.property("mNestedType", &SerializableTypeInfo::mNestedType);
}

SmartPtr<SerializableTypeInfo> SerializableTypeInfo::Create(const TypeInfo* source)
{
  return twinOf<SerializableTypeInfo>(source);
}

// Methods and properties stay empty: their twins would take the method and
// property stores while the type store is held, against the stores' order.
// The base is the twin of the base record, so writing a twin never comes
// back to the twin itself.
void SerializableTypeInfo::Init(const TypeInfo* source)
{
  mTypeTraits = 0;
  mReserved = 0;
  mSourceInfo = source;
  if (source == nullptr) return;
  CurrentObjectScope current(this);
  mXmlName = source->mXmlName;
  mCppName = source->GetCppName();
  mTypeTraits = source->mTypeTraits;
  mAnnotations = source->mAnnotations;
  if (source->mBaseClass != nullptr && source->mBaseClass != source) mBaseClass = Create(source->mBaseClass);
}

// ---- property twins ---------------------------------------------------------------

const std::string SerializablePropertyInfo::cRootInstanceComment = "this is a root instance.";

SerializablePropertyInfo::SerializablePropertyInfo() : IExternizable(hx::Empty{}) {}

SerializablePropertyInfo::~SerializablePropertyInfo() = default;

void SerializablePropertyInfo::reflectClass(ClassRecipe<SerializablePropertyInfo>& recipe)
{
  describeClass(recipe, 141);
  recipe.property("mType", &SerializablePropertyInfo::mType);
  recipe.property("mName", &SerializablePropertyInfo::mName);
  recipe.property("mComment", &SerializablePropertyInfo::mComment);
}

SmartPtr<SerializablePropertyInfo> SerializablePropertyInfo::Create(const PropertyInfo* source)
{
  return twinOf<SerializablePropertyInfo>(source);
}

SmartPtr<SerializablePropertyInfo> SerializablePropertyInfo::Create(const IExternizable* object)
{
  if (object == nullptr) return SmartPtr<SerializablePropertyInfo>();
  auto& store = knownObjects();
  std::lock_guard<Store<IExternizable, SerializablePropertyInfo>> hold(store);
  auto found = store.find(object);
  if (found != store.end()) return found->second;
  SmartPtr<SerializablePropertyInfo> twin(new SerializablePropertyInfo());
  store.emplace(object, twin);
  gKnownObjectCount.fetch_add(1);
  twin->mSourceInfo = nullptr;
  twin->mType = SerializableTypeInfo::Create(object->getTypeInfo());
  twin->mName = object->getInstanceName();
  twin->mComment = cRootInstanceComment;
  return twin;
}

void SerializablePropertyInfo::Forget(const IExternizable* object)
{
  if (gKnownObjectCount.load() == 0) return;
  SmartPtr<SerializablePropertyInfo> dropped;
  {
    auto& store = knownObjects();
    std::lock_guard<Store<IExternizable, SerializablePropertyInfo>> hold(store);
    auto found = store.find(object);
    if (found == store.end()) return;
    dropped = std::move(found->second);
    store.erase(found);
    gKnownObjectCount.fetch_sub(1);
  }
  // The twin goes outside the store's lock: its own destruction asks the
  // store again.
}

void SerializablePropertyInfo::Init(const PropertyInfo* source)
{
  mSourceInfo = source;
  if (source == nullptr) return;
  CurrentObjectScope current(this);
  mType = SerializableTypeInfo::Create(source->mType);
  mName = source->mName;
  mComment.clear();
}

// ---- signature twins --------------------------------------------------------------

SerializableSignatureInfo::SerializableSignatureInfo() : IExternizable(hx::Empty{}) {}

SerializableSignatureInfo::~SerializableSignatureInfo() = default;

void SerializableSignatureInfo::reflectClass(ClassRecipe<SerializableSignatureInfo>& recipe)
{
  describeClass(recipe, 191);
  recipe.property("mResult", &SerializableSignatureInfo::mResult);
  recipe.property("mArguments", &SerializableSignatureInfo::mArguments);
  recipe.property("mIsCreate", &SerializableSignatureInfo::mIsCreate);
  recipe.property("mIsStatic", &SerializableSignatureInfo::mIsStatic);
}

SmartPtr<SerializableSignatureInfo> SerializableSignatureInfo::Create(const SignatureInfo* source)
{
  return twinOf<SerializableSignatureInfo>(source);
}

void SerializableSignatureInfo::Init(const SignatureInfo* source)
{
  mSourceInfo = source;
  if (source == nullptr) return;
  CurrentObjectScope current(this);
  mResult = SerializableTypeInfo::Create(source->mResult);
  mArguments.clear();
  for (const TypeInfo* argument : source->mArguments) mArguments.push_back(SerializableTypeInfo::Create(argument));
  mIsCreate = source->mIsCreate;
  mIsStatic = source->mIsStatic;
}

// ---- method twins -----------------------------------------------------------------

SerializableMethodInfo::SerializableMethodInfo() : IExternizable(hx::Empty{}) {}

SerializableMethodInfo::~SerializableMethodInfo() = default;

void SerializableMethodInfo::reflectClass(ClassRecipe<SerializableMethodInfo>& recipe)
{
  describeClass(recipe, 241);
  recipe.property("mFuncName", &SerializableMethodInfo::mFuncName);
  recipe.property("mComment", &SerializableMethodInfo::mComment);
  recipe.property("mSignature", &SerializableMethodInfo::mSignature);
  recipe.property("mAttributes", &SerializableMethodInfo::mAttributes);
}

SmartPtr<SerializableMethodInfo> SerializableMethodInfo::Create(const MethodInfo* source)
{
  return twinOf<SerializableMethodInfo>(source);
}

void SerializableMethodInfo::Init(const MethodInfo* source)
{
  mSourceInfo = source;
  if (source == nullptr) return;
  CurrentObjectScope current(this);
  mFuncName = source->mName;
  mComment.clear();
  mSignature = SerializableSignatureInfo::Create(source->mSignature);
  mAttributes = source->mAttributes;
}

}  // namespace sl
