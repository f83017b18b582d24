#include "remote_control/PointerMouseRMI.h"

#include "unix/BasicService.h"

namespace service::remote_control {

PointerMouseRMI::PointerMouseRMI() : IExternizable(std::string(cDefaultObjectName)) {}

PointerMouseRMI::~PointerMouseRMI() = default;

void PointerMouseRMI::reflectClass(sl::ClassRecipe<PointerMouseRMI>& recipe)
{
  sl::TypeInfo* record = recipe.record();
  record->mAnnotations[sl::TypeInfo::cDeclarationPath] = "libs/service_layer/src/remote_control/PointerMouseRMI";
  record->mAnnotations[sl::TypeInfo::cDeclarationLine] = "56";
  recipe.behaviour(sl::IS_INTERFACE);
  recipe.method("pointerMouseRequest", sl::METHOD_REQUEST, &PointerMouseRMI::pointerMouseRequest);
}

void PointerMouseRMI::pointerMouse(const MouseAction& action)
{
  pointerMouseRequest(getUserDescr(), action.mModifiers, action.mPos, action.getCreationTime().ToISO8601_w_MS(true),
                      action.getComment());
}

std::string PointerMouseRMI::getUserDescr() const
{
  return hx::basic_service::GetUserName() + " (" + hx::basic_service::GetHostName() + ")";
}

}  // namespace service::remote_control
