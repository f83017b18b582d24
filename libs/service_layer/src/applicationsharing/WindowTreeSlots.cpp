#include "applicationsharing/WindowTreeSlots.h"

#include "log/FullLog.h"
#include "presentation/MessageScopes.h"
#include "presentation/RPC_Server.h"
#include "presentation/TypeRepository.h"

namespace service::window_tree {

namespace {

thread_local int gNesting = 0;
struct NestingScope {
  NestingScope() { ++gNesting; }
  ~NestingScope() { --gNesting; }
  NestingScope(const NestingScope&) = delete;
  NestingScope& operator=(const NestingScope&) = delete;
};

// Drops an object that nobody took.
void discard(sl::ISerializable* object)
{
  if (object != nullptr) SmartPtr<sl::ISerializable> drop(object);
}

}  // namespace

void declareAt(sl::TypeInfo* record, const char* className, int line)
{
  record->mAnnotations[sl::TypeInfo::cDeclarationPath] =
      std::string("libs/service_layer/src/applicationsharing/") + className;
  record->mAnnotations[sl::TypeInfo::cDeclarationLine] = std::to_string(line);
}

sl::ISerializable* readSlotObject(sl::Message& m, sl::ISerializable* (*make)(),
                                  bool (*accepts)(const sl::ISerializable*), const char* slotName)
{
  NestingScope nesting;
  if (gNesting > cMaxReadNesting) {
    HX_LOG(hx::LogError) << "window tree: objects nested deeper than " << cMaxReadNesting << " refused for a '"
                         << slotName << "' slot";
    sl::ReadComplexTypeScope skipped(m);
    return nullptr;
  }
  std::string referenced;
  {
    sl::TryReadReferenceScope reference(m);
    referenced = reference.reference();
  }
  if (!referenced.empty()) {
    hx::smart_ptr::HoldAlive hold;
    sl::IExternizable* object = sl::GetObjectPtr(hold, referenced);
    if (object == nullptr) return nullptr;
    if (!accepts(object)) {
      HX_LOG(hx::LogError) << "window tree: '" << referenced << "' is no object for a '" << slotName
                           << "' slot, refused";
      return nullptr;
    }
    return object;
  }
  const std::string type = m.ReadTypeName();
  // No value at all (a message that ended early): nothing to make.
  if (type.empty()) return nullptr;
  sl::ISerializable* made = nullptr;
  if (m.getTypeRepository()) made = m.getTypeRepository()->ContextAwareCreate(type);
  if (made != nullptr && !accepts(made)) {
    HX_LOG(hx::LogError) << "window tree: type '" << type << "' is no object for a '" << slotName
                         << "' slot, read as the slot's own class";
    discard(made);
    made = nullptr;
  }
  if (made == nullptr) made = make();
  sl::ISerializable* result = made->deserialize(m);
  if (result != made) discard(made);
  if (result != nullptr && !accepts(result)) {
    HX_LOG(hx::LogError) << "window tree: the state of type '" << type << "' names an object of another class, refused";
    return nullptr;
  }
  return result;
}

}  // namespace service::window_tree
