#include "presentation/IntrospectorRMI.h"

#include "delegate/HoldAlive.h"
#include "threading/ReaderWriterHolds.h"

namespace sl::presentation {

const std::string IntrospectorRMI::IntrospectorSingletonInstanceName = "IntrospectorRMI";

IntrospectorRMI::IntrospectorRMI() : IExternizable(IntrospectorSingletonInstanceName) {}

void IntrospectorRMI::reflectClass(ClassRecipe<IntrospectorRMI>& recipe)
{
  TypeInfo* record = recipe.record();
  record->mAnnotations[TypeInfo::cDeclarationPath] = "libs/serialization/src/presentation/IntrospectorRMI";
  record->mAnnotations[TypeInfo::cDeclarationLine] = "92";
}

IntrospectorServer::IntrospectorServer()
{
  // Settles the work behaviour from the record before the server registers it.
  (void)getWorkBehaviour();
}

IntrospectorServer::~IntrospectorServer() { disconnect_all(); }

bool IntrospectorServer::assignObject(IExternizable* object) { return ObjectRepository::assignObject(object); }

IExternizable* IntrospectorServer::removeObject(hx::smart_ptr::HoldAlive& hold, const std::string& name)
{
  hx::threading::WriteHold lock(static_cast<const ObjectRepository&>(*this));
  return ObjectRepository::removeObject(hold, name);
}

bool IntrospectorServer::renameObject(const std::string& oldName, const std::string& newName,
                                      const IExternizable* object)
{
  hx::threading::WriteHold lock(static_cast<const ObjectRepository&>(*this));
  return ObjectRepository::renameObject(oldName, newName, const_cast<IExternizable*>(object));
}

bool IntrospectorServer::equals(const ObjectRepository& other) const { return ObjectRepository::equals(other); }

}  // namespace sl::presentation
