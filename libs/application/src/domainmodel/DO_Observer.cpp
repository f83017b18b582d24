#include "domainmodel/DO_Observer.h"

#include "domainmodel/DomainObject.h"
#include "threading/Post.h"

namespace application::dm {

DO_Observer::DO_Observer(const Handler& handler) : mHandler(handler) {}

DO_Observer::~DO_Observer() { disconnect_all(); }

SmartPtr<DO_Observer> DO_Observer::create(DomainObject* object, const Handler& handler)
{
  if (!object || handler.empty()) return SmartPtr<DO_Observer>();
  // `made` holds the observer through the first announcement: a handler
  // done at once releases only the observer's own reference.
  const SmartPtr<DO_Observer> made(new DO_Observer(handler));
  made->mSelf = made;
  object->changeSignal().connect(made.get(), &DO_Observer::onObjChanged, hx::threading::currentThreadInfo());
  object->notifyChange();
  return made;
}

void DO_Observer::onObjChanged()
{
  if (!mSelf) return;
  // The emission that runs here outlives the observer's own reference.
  const SmartPtr<DO_Observer> running(this);
  bool done = true;
  mHandler(&done);
  if (!done) return;
  disconnect_all();
  mSelf.reset();
}

}  // namespace application::dm
