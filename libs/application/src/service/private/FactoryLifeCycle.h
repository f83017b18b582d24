#pragma once
// application::service::FactoryLifeCycle: the base of the factories that
// find, create or take apart one compound domain object per job (a chat, a
// session, this machine's computer, ...). It holds what every such job
// shares, so that each factory only writes its steps:
//
// - the job's callbacks: an object callback (or a done callback for a
//   job that takes something apart) and an error callback; an empty one is
//   never called;
// - the self-hold: a strong reference to the factory from the entry until
//   the final step, so that the caller may drop its reference at once;
// - bound steps: member functions of the factory made into callbacks. A
//   bound step keeps a reference on the factory, runs on the factory's
//   thread (posted there when it is called on another one) and does
//   nothing once the factory has disconnected (final step or shutdown);
// - the collector of parallel steps: the next step runs when all have
//   succeeded, the failure step with the first error after all answered;
// - shutdown, connected to the facade's shutdownEvent: a running job ends
//   without calling either callback and later results are dropped.
//
// A factory serves one job. An entry that ends at once (refuse) posts its
// error and takes no self-hold. The final step (succeed, fail, or finish
// for a job that handed its callbacks on) calls the caller's callback
// first, then disconnects every bound step and drops the self-hold; the
// factory goes with the last reference.
//
// A factory must not keep its own bound steps (nor a collector of them) in
// a member: each holds a reference on it.
//
// Thread rule: the constructing thread (the main thread, where the facade
// runs); no lock.
#include "ErrorID.h"
#include "delegate/CallBack.h"
#include "delegate/FunctorBox.h"
#include "delegate/Obj.h"
#include "delegate/ReceiverWatch.h"
#include "delegate/SmartPtr.h"
#include "delegate/SyncCallbacks.h"
#include "presentation/applet/DM_AccessTools.h"
#include "threading/Post.h"
#include "threading/ThreadObj.h"

#include <boost/function.hpp>

#include <memory>

namespace application::dm {
class DomainObject;
}

namespace application::service {

class DO_Repository;

class FactoryLifeCycle : public hx::smart_ptr::Obj, public hx::delegate::CallBack, public DM_AccessTools {
public:
  using Success = boost::function<void(const SmartPtr<dm::DomainObject>&)>;
  using Done = boost::function<void()>;
  using Failure = boost::function<void(hx::ErrorID)>;

  FactoryLifeCycle(const FactoryLifeCycle&) = delete;
  FactoryLifeCycle& operator=(const FactoryLifeCycle&) = delete;

  // Disconnects every callback bound to the factory, forgets the job's
  // callbacks and drops the self-hold. Nothing is reported.
  void shutdown();
  // True from the entry until the final step or shutdown.
  bool isRunning() const { return static_cast<bool>(mSelf); }

protected:
  // Binds the factory to the calling thread and connects shutdown to the
  // facade's shutdownEvent (no connection with a null facade).
  explicit FactoryLifeCycle(DO_Repository* repository);
  ~FactoryLifeCycle() override;

  // The entry of a job: stores the callbacks and takes the self-hold, the
  // caller's `self` when given (it must point to this factory), else a
  // new reference.
  void begin(const Success& success, const Failure& failure,
             const SmartPtr<FactoryLifeCycle>& self = SmartPtr<FactoryLifeCycle>());
  void begin(const Done& done, const Failure& failure,
             const SmartPtr<FactoryLifeCycle>& self = SmartPtr<FactoryLifeCycle>());
  // An entry that ends at once: posts `error` to `failure` (when set) on
  // this thread; stores nothing and takes no self-hold.
  static void refuse(const Failure& failure, hx::ErrorID error);

  // Final steps: the caller's callback, then finish.
  void succeed(const SmartPtr<dm::DomainObject>& object);
  void succeed();
  void fail(hx::ErrorID error);
  // Ends the job without calling anything (for a job whose last creation
  // took the callbacks): as shutdown.
  void finish() { shutdown(); }

  const Success& successCallback() const { return mSuccess; }
  const Done& doneCallback() const { return mDone; }
  const Failure& failureCallback() const { return mFailure; }

  // The step `step` as a callback of the signature Sig; the values `bound`
  // follow the callback's own arguments in the call of the step:
  //   bindStep<void(hx::ErrorID)>(&F::onFailed, name, 0)
  // makes a callback e that runs onFailed(e, name, 0).
  template <class Sig, class D, class M, class... B>
  boost::function<Sig> bindStep(M D::*step, const B&... bound)
  {
    return StepBinding<Sig>::make(SmartPtr<D>(static_cast<D*>(this)), step, watch(), bound...);
  }

  // A collector of parallel steps: when every operation it handed out has
  // answered, `next` runs, or `failed` with the first error. The maker
  // hands out its bindSuccess/bindError pairs and need not keep it.
  template <class D, class B = hx::delegate::SyncCallbacks>
  SmartPtr<B> collect(void (D::*next)(), void (D::*failed)(hx::ErrorID))
  {
    return SmartPtr<B>(new B(bindStep<void()>(next), bindStep<void(hx::ErrorID)>(failed)));
  }

  // Parallel parts counted by the factory itself rather than by a
  // collector, which keeps itself (and through its steps the factory)
  // until every part answered, which never happens once the facade is
  // gone. beginParts names the steps after the last answer; each part
  // gets part(keep) (keep runs with its object) and partFailed(); once all
  // are handed out, partsAsked. Then `next` runs after all succeeded, or
  // `failed` with the first error after all answered.
  template <class D>
  void beginParts(void (D::*next)(), void (D::*failed)(hx::ErrorID))
  {
    mPartsNext = static_cast<void (FactoryLifeCycle::*)()>(next);
    mPartsFailed = static_cast<void (FactoryLifeCycle::*)(hx::ErrorID)>(failed);
    mPartsError = hx::NoError;
    // Held until partsAsked, so that no early answer ends the parts.
    mOutstanding = 1;
  }
  template <class D>
  Success part(void (D::*keep)(const SmartPtr<dm::DomainObject>&))
  {
    ++mOutstanding;
    return bindStep<void(const SmartPtr<dm::DomainObject>&)>(
        &FactoryLifeCycle::onPartFound, static_cast<Keep>(keep));
  }
  // A part that answers without an object.
  Done partDone()
  {
    ++mOutstanding;
    return bindStep<void()>(&FactoryLifeCycle::onPartAnswered);
  }
  Failure partFailed() { return bindStep<void(hx::ErrorID)>(&FactoryLifeCycle::onPartFailed); }
  void partsAsked() { onPartAnswered(); }

private:
  using Keep = void (FactoryLifeCycle::*)(const SmartPtr<dm::DomainObject>&);
  void onPartFound(const SmartPtr<dm::DomainObject>& object, Keep keep);
  void onPartFailed(hx::ErrorID error);
  void onPartAnswered();

  template <class Sig>
  struct StepBinding;
  template <class... A>
  struct StepBinding<void(A...)> {
    template <class D, class M, class... B>
    static boost::function<void(A...)> make(const SmartPtr<D>& self, M step,
                                            const std::shared_ptr<hx::delegate::comfort::ReceiverWatch>& live,
                                            const B&... bound)
    {
      return [self, step, live, bound...](A... args) {
        if (!live->isLive()) return;
        auto run = [self, step, live, args..., bound...] {
          if (live->isLive()) ((*self).*step)(args..., bound...);
        };
        if (self->onOwnThread()) {
          run();
        } else {
          self->postHere(SmartPtr<hx::delegate::Foo_w_ArgsBase>(new hx::delegate::FunctorBox<decltype(run)>(run)));
        }
      };
    }
  };

  std::shared_ptr<hx::delegate::comfort::ReceiverWatch> watch();
  bool onOwnThread() const;
  void postHere(const SmartPtr<hx::delegate::Foo_w_ArgsBase>& call) const;
  void take(const SmartPtr<FactoryLifeCycle>& self, const Failure& failure);

  Success mSuccess;
  Done mDone;
  Failure mFailure;
  SmartPtr<FactoryLifeCycle> mSelf;
  void (FactoryLifeCycle::*mPartsNext)() = nullptr;
  void (FactoryLifeCycle::*mPartsFailed)(hx::ErrorID) = nullptr;
  hx::ErrorID mPartsError = hx::NoError;
  int mOutstanding = 0;
};

}  // namespace application::service
