#include "remote_control/PointerMouseClientProxy.h"

#include "presentation/AddressLabel.h"

namespace service::remote_control {

PointerMouseClientProxy::PointerMouseClientProxy() = default;

PointerMouseClientProxy::~PointerMouseClientProxy() { disconnect_all(); }

void PointerMouseClientProxy::reflectClass(sl::ClassRecipe<PointerMouseClientProxy>& recipe)
{
  sl::TypeInfo* record = recipe.record();
  record->mAnnotations[sl::TypeInfo::cDeclarationPath] =
      "libs/service_layer/src/remote_control/PointerMouseClientProxy";
  record->mAnnotations[sl::TypeInfo::cDeclarationLine] = "32";
  recipe.behaviour(sl::IS_PROXY | sl::IS_CLIENT);
}

void PointerMouseClientProxy::pointerMouseRequest(const std::string& userDescription, MODIFIERS modifiers,
                                                  const hx::Point& pos, const std::string& creationTime,
                                                  const std::string& comment)
{
  if (!setPointerRequest(modifiers, pos)) return;
  remoteInvoke(sl::AddressLabel(), &PointerMouseRMI::pointerMouseRequest, userDescription, modifiers, pos,
               creationTime, comment);
}

bool PointerMouseClientProxy::setPointerRequest(MODIFIERS modifiers, const hx::Point& pos)
{
  // No wheel travels with a pointer request, so none takes part here.
  return mThrottle.pass(modifiers, pos, 0);
}

}  // namespace service::remote_control
