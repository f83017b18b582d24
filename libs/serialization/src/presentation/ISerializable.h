#pragma once
// sl::ISerializable: the root of every object that can be written into and
// read from a message: remote objects and the value records passed by value
// in calls. The value codecs (Reflection.h) call its virtual serialize and
// deserialize; derived classes implement them.
//
// An object is used by one thread at a time; reference counted through
// hx::smart_ptr::Obj.
#include "delegate/Obj.h"
#include "presentation/EnumerationNames.h"

#include <iosfwd>
#include <string>

namespace sl {

class Message;
class TypeInfo;

class ISerializable : public hx::smart_ptr::Obj {
public:
  ISerializable() = default;
  ISerializable(const ISerializable& other) = default;
  ISerializable& operator=(const ISerializable&) = default;
  ~ISerializable() override;

  // Writes the object as one value.
  virtual void serialize(Message& message) const = 0;
  // Reads the object's state from the next value; returns the object that
  // now holds it (normally this one).
  virtual ISerializable* deserialize(Message& message) = 0;
  // As deserialize.
  virtual ISerializable* rawDeserialize(Message& message) { return deserialize(message); }
  // IS_DATA: a value object.
  virtual BehaviourTraitsConstants getWorkBehaviour() const { return IS_DATA; }
  // Called by the factory after construction (instance name, behaviour,
  // flag, the two life-cycle values); nothing here.
  virtual void configure(const std::string& instanceName, BehaviourTraitsConstants behaviour, bool flag,
                         unsigned int lifeCycle1, unsigned int lifeCycle2);

  // True when both objects write the same message text and binary part.
  bool equals(const ISerializable& other) const;

  // The root has no record.
  static TypeInfo* getStaticTypeInfo() { return nullptr; }
  static void onFinishReflectionSetup(TypeInfo*) {}

  // The factory of a creatable class T: a new T, configured with all five
  // arguments.
  template <class T>
  static ISerializable* Create(const std::string& instanceName, BehaviourTraitsConstants behaviour, bool flag,
                               unsigned int lifeCycle1, unsigned int lifeCycle2)
  {
    T* object = new T();
    object->configure(instanceName, behaviour, flag, lifeCycle1, lifeCycle2);
    return object;
  }

  // The custom trait of the behaviour bits a class may be created with.
  static const std::string C_BEHAVIOUR_TRAIT;  // "IEX_BEHAVIOUR_TRAIT"
};

// The object's message text, a line end, then its binary part.
std::ostream& operator<<(std::ostream& os, const ISerializable& object);

}  // namespace sl
