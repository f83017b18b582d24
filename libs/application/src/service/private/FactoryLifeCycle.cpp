#include "service/private/FactoryLifeCycle.h"

#include "delegate/bind_w_args.h"
#include "service/DO_Repository.h"
#include "threading/ThreadInfo.h"

namespace application::service {

FactoryLifeCycle::FactoryLifeCycle(DO_Repository* repository) : DM_AccessTools(repository)
{
  if (repository) repository->shutdownEvent.connect(this, &FactoryLifeCycle::shutdown, getThreadInfo());
}

FactoryLifeCycle::~FactoryLifeCycle()
{
  disconnect_all();
}

void FactoryLifeCycle::shutdown()
{
  disconnect_all();
  mSuccess.clear();
  mDone.clear();
  mFailure.clear();
  // Dropped last: it may hold the last reference.
  const SmartPtr<FactoryLifeCycle> self = std::move(mSelf);
  mSelf.reset();
}

void FactoryLifeCycle::begin(const Success& success, const Failure& failure, const SmartPtr<FactoryLifeCycle>& self)
{
  mSuccess = success;
  take(self, failure);
}

void FactoryLifeCycle::begin(const Done& done, const Failure& failure, const SmartPtr<FactoryLifeCycle>& self)
{
  mDone = done;
  take(self, failure);
}

void FactoryLifeCycle::take(const SmartPtr<FactoryLifeCycle>& self, const Failure& failure)
{
  mFailure = failure;
  mSelf = self ? self : SmartPtr<FactoryLifeCycle>(this);
}

void FactoryLifeCycle::refuse(const Failure& failure, hx::ErrorID error)
{
  if (failure.empty()) return;
  hx::threading::post2current(SmartPtr<hx::delegate::Foo_w_ArgsBase>(hx::delegate::bind_w_args(failure, error)));
}

void FactoryLifeCycle::succeed(const SmartPtr<dm::DomainObject>& object)
{
  // The caller's callback may drop the caller's last reference.
  const SmartPtr<FactoryLifeCycle> keep(this);
  const Success success = mSuccess;
  if (!success.empty()) success(object);
  shutdown();
}

void FactoryLifeCycle::succeed()
{
  const SmartPtr<FactoryLifeCycle> keep(this);
  const Done done = mDone;
  if (!done.empty()) done();
  shutdown();
}

void FactoryLifeCycle::fail(hx::ErrorID error)
{
  const SmartPtr<FactoryLifeCycle> keep(this);
  const Failure failure = mFailure;
  if (!failure.empty()) failure(error);
  shutdown();
}

void FactoryLifeCycle::onPartFound(const SmartPtr<dm::DomainObject>& object, Keep keep)
{
  (this->*keep)(object);
  onPartAnswered();
}

void FactoryLifeCycle::onPartFailed(hx::ErrorID error)
{
  hx::merge(&mPartsError, error);
  onPartAnswered();
}

void FactoryLifeCycle::onPartAnswered()
{
  if (--mOutstanding > 0) return;
  if (mPartsError != hx::NoError) {
    if (mPartsFailed) (this->*mPartsFailed)(mPartsError);
  } else if (mPartsNext) {
    (this->*mPartsNext)();
  }
}

std::shared_ptr<hx::delegate::comfort::ReceiverWatch> FactoryLifeCycle::watch()
{
  return std::make_shared<hx::delegate::comfort::ReceiverWatch>(static_cast<hx::delegate::CallBack*>(this), this);
}

bool FactoryLifeCycle::onOwnThread() const
{
  const hx::threading::ThreadObj* owner = getThreadObj();
  return owner == nullptr || owner == hx::threading::ThreadObj::currentThreadObj();
}

void FactoryLifeCycle::postHere(const SmartPtr<hx::delegate::Foo_w_ArgsBase>& call) const
{
  hx::threading::post2thread(getThreadInfo(), call);
}

}  // namespace application::service
