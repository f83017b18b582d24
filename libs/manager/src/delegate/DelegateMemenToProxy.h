#pragma once
// hx::delegate::comfort::DelegateMemenToProxy: the body of every signal, a
// counted handle to one connection set. Copies share the set; when the last
// copy goes, the set is emptied at once (receivers that still hold it find
// nothing left to disconnect). Copying and destroying may happen on any
// thread; one handle object is not written by two threads at once.
#include "delegate/SignalObserver.h"

namespace hx::delegate::comfort {

class DelegateMemenToProxy {
public:
  // A new, empty set.
  DelegateMemenToProxy();
  DelegateMemenToProxy(const DelegateMemenToProxy& other);
  // Leaves this handle's set (emptying it when this was its last copy), then
  // shares the other's.
  DelegateMemenToProxy& operator=(const DelegateMemenToProxy& other);
  ~DelegateMemenToProxy();

  // Removes every connection.
  void disconnect_all();

  SignalObserver& observer() const { return *mObserver; }

private:
  void leave();

  SmartPtr<SignalObserver> mObserver;
};

}  // namespace hx::delegate::comfort
