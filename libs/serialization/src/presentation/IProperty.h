#pragma once
// sl::IProperty: the base of value records, reflected classes whose data
// members are their properties. A record is written as one complex-type
// element named by the class's XML name, holding the base class's
// properties first, then the class's own in declaration order; constant
// members are never written or read.
//
// A value record is used by one thread at a time. Failures of the message
// operations pass through; the scopes close on the way out.
#include "Reflection.h"
#include "presentation/ISerializable.h"

namespace sl {

class IProperty : public ISerializable {
  SL_REFLECTED_CLASS(IProperty)
  SL_CREATABLE_CLASS(IProperty)
  static void reflectClass(ClassRecipe<IProperty>&) {}

  // Both take the channel the calling thread is receiving from (-2 when
  // none); the copy takes nothing from its argument.
  IProperty();
  IProperty(const IProperty& other);
  // Changes nothing: derived records copy their own members.
  IProperty& operator=(const IProperty&) { return *this; }
  ~IProperty() override;

  // The object's record, looked up once.
  const TypeInfo* getTypeInfo() const;
  int getSourceConnector() const { return mSourceConnector; }

  void serialize(Message& message) const override;
  ISerializable* deserialize(Message& message) override;
  void configure(const std::string& instanceName, BehaviourTraitsConstants behaviour, bool flag,
                 unsigned int lifeCycle1, unsigned int lifeCycle2) override;
  // The record of the object's own class; every derived record overrides it.
  virtual const TypeInfo* initTypeInfo() const;

  // The property loops: the base record's properties first.
  void rawSerialize(Message& message, const TypeInfo* record, int depth) const;
  static IProperty* rawDeserialize(IProperty* object, Message& message, const TypeInfo* record);

  // The behaviour trait gains the value-object bit (64; 64 when unset).
  static void onFinishReflectionSetup(TypeInfo* record);

protected:
  int mSourceConnector;
  mutable const TypeInfo* mTypeInfo = nullptr;
};

}  // namespace sl
