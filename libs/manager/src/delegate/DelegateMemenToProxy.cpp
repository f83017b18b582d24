#include "delegate/DelegateMemenToProxy.h"

namespace hx::delegate::comfort {

DelegateMemenToProxy::DelegateMemenToProxy() : mObserver(new SignalObserver) { mObserver->mProxyCount.store(1); }

DelegateMemenToProxy::DelegateMemenToProxy(const DelegateMemenToProxy& other) : mObserver(other.mObserver)
{
  mObserver->mProxyCount.fetch_add(1);
}

DelegateMemenToProxy& DelegateMemenToProxy::operator=(const DelegateMemenToProxy& other)
{
  if (other.mObserver == mObserver) return *this;
  SmartPtr<SignalObserver> next(other.mObserver);
  next->mProxyCount.fetch_add(1);
  leave();
  mObserver = next;
  return *this;
}

DelegateMemenToProxy::~DelegateMemenToProxy() { leave(); }

void DelegateMemenToProxy::leave()
{
  if (mObserver->mProxyCount.fetch_sub(1) == 1) mObserver->disconnect_all();
}

void DelegateMemenToProxy::disconnect_all() { mObserver->disconnect_all(); }

}  // namespace hx::delegate::comfort
