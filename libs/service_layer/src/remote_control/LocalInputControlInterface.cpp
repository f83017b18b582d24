#include "remote_control/LocalInputControlInterface.h"

namespace service::remote_control {

void LocalInputControlInterface::reflectClass(sl::ClassRecipe<LocalInputControlInterface>& recipe)
{
  sl::TypeInfo* record = recipe.record();
  record->mAnnotations[sl::TypeInfo::cDeclarationPath] =
      "libs/service_layer/src/remote_control/LocalInputControlInterface";
  record->mAnnotations[sl::TypeInfo::cDeclarationLine] = "96";
  // Or-ed into what the ancestors carry, so the class adds its system bit.
  const long inherited = record->GetCustomTrait(sl::ISerializable::C_BEHAVIOUR_TRAIT);
  recipe.behaviour(sl::IS_SYSTEM | (inherited > 0 ? static_cast<unsigned long>(inherited) : 0UL));
  recipe.method("getLocalInputControlInterface", sl::METHOD_PRIVATE,
                &LocalInputControlInterface::getLocalInputControlInterface);
}

void LocalInputControlInterface::onObjectHomeConnected()
{
  IExternizable::onObjectHomeConnected();
  getSubscribtionStateChangeEvent()();
}

void LocalInputControlInterface::onObjectHomeDisconnected(hx::ErrorID error)
{
  IExternizable::onObjectHomeDisconnected(error);
  getSubscribtionStateChangeEvent()();
}

void LocalInputControlInterface::getLocalInputControlInterface(LocalInputControlInterface** out)
{
  if (out != nullptr) *out = this;
}

}  // namespace service::remote_control
