#include "CallableBase.h"

#include "Context.h"

namespace tx {

CallableBase::CallableBase(Context& ctx) : context(&ctx), id(ctx.registerCallableBase(*this)) {}

CallableBase::~CallableBase()
{
  context->unregisterCallableBase(*this);
}

}  // namespace tx
