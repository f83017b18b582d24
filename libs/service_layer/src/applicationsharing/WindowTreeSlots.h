#pragma once
// How a pointer slot of the window tree (a node's child, a desktop's node,
// a window's content) is read from a peer's message: a reference resolves
// to the existing object of the current RPC server; otherwise the type name
// the message carries is made through the server's type registry (with the
// working behaviour of the object being read, then with 64), and where that
// makes nothing, or makes an object of another class (another reflected
// type, the window manager itself), the slot's own class is made instead:
// the store's node class for a node slot, a plain content for a content
// slot. The new object then reads its state.
//
// An object of another class never enters a slot: a reference to one leaves
// the slot empty. Each refusal and each replacement is logged once. Nesting
// of inline objects deeper than cMaxReadNesting is refused too, so a
// hostile message cannot exhaust the stack.
//
// Pure reading; any thread, no lock beyond those the reading takes.
#include "presentation/IExternizable.h"

#include <string>

namespace service::window_tree {

// The deepest level a node may sit at (a desktop node is level 1). The
// recursive passes over a tree (comparison, dump, serialisation, geometry,
// painting) rely on it, as they do on the tree having no cycle.
constexpr int cMaxNodeLevels = 128;
// Inline objects one read may nest: a little more than the tree may hold.
constexpr int cMaxReadNesting = 160;

// A method entry of a window-tree record at a transport priority level.
template <class Recipe, class M>
void addMethod(Recipe& recipe, const char* entry, int attributes, M member, int priority)
{
  const sl::MethodInfo* method = recipe.method(entry, attributes, member);
  method->mTransportProperties->mPriority = priority;
}

// The declaration annotations of a layer's record: the header below the
// source tree (without its extension) and the line of its reflection block.
void declareAt(sl::TypeInfo* record, const char* className, int line);

// The object for a slot; `make` builds the slot's own class, `accepts`
// tells an object of the slot's class. The result belongs to the caller.
sl::ISerializable* readSlotObject(sl::Message& m, sl::ISerializable* (*make)(),
                                  bool (*accepts)(const sl::ISerializable*), const char* slotName);

template <class T>
concept Slot = requires { typename T::WindowTreeSlotTag; };

}  // namespace service::window_tree

namespace sl::detail {

template <class T>
  requires RemoteObject<std::remove_cv_t<T>> && service::window_tree::Slot<std::remove_cv_t<T>>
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
  template <class Self>
  static void* read(void* address, Message& m)
  {
    auto& target = *static_cast<hx::smart_ptr::SmartPtr<T>*>(address);
    ISerializable* object = service::window_tree::readSlotObject(
        m, []() -> ISerializable* { return new Pointee(); },
        [](const ISerializable* o) { return dynamic_cast<const Pointee*>(o) != nullptr; },
        Self::getStaticTypeInfo()->mNestedTypes.front()->GetXmlName_c_str());
    target = object != nullptr ? dynamic_cast<Pointee*>(object) : nullptr;
    return address;
  }
};

}  // namespace sl::detail
