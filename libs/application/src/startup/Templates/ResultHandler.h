#pragma once
// test::ResultHandler: collects the answer of one asynchronous call, so that
// a start step can wait for it while the main thread's queue runs (the
// remote-host configurator waits this way for the repository's searches
// and the server's echo).
//
// cb0() and cb1() make the functions to hand to the call. They run the
// collector's handler on the thread that calls them (no receiving thread is
// named); once the collector is destroyed or reset they do nothing, so an
// answer that arrives after its wait ended is dropped instead of reaching a
// collector that is gone. The collector is a local object of the waiting
// operation: the owning thread only, no lock.
#include "delegate/CallBack.h"
#include "delegate/ReceiverWatch.h"
#include "policies/SingleThreadPolicy.h"

#include <boost/function.hpp>

#include <memory>

namespace test {

template <class T1, class T2, class T3, class T4>
class ResultHandler : public hx::SingleThreadPolicy, public hx::delegate::CallBack {
public:
  ResultHandler() = default;
  // Drops every function made by cb0 and cb1 before the bases go.
  ~ResultHandler() override { disconnect_all(); }

  virtual void handle0()
  {
    mCalled = true;
    ++mCount;
  }
  virtual void handle1(const T1& first)
  {
    mFirst = first;
    mCalled = true;
    ++mCount;
  }
  virtual void handle2(const T1& first, const T2& second)
  {
    mSecond = second;
    handle1(first);
  }
  virtual void handle3(const T1& first, const T2& second, const T3& third)
  {
    mThird = third;
    handle2(first, second);
  }
  virtual void handle4(const T1& first, const T2& second, const T3& third, const T4& fourth)
  {
    mFourth = fourth;
    handle3(first, second, third);
  }

  boost::function<void()> cb0()
  {
    const auto watch = std::make_shared<hx::delegate::comfort::ReceiverWatch>(this, this);
    return [this, watch] {
      if (watch->isLive()) handle0();
    };
  }
  boost::function<void(const T1&)> cb1()
  {
    const auto watch = std::make_shared<hx::delegate::comfort::ReceiverWatch>(this, this);
    return [this, watch](const T1& first) {
      if (watch->isLive()) handle1(first);
    };
  }

  // Back to the state after construction: flag, count and slots cleared,
  // and the functions made so far dropped.
  void reset()
  {
    disconnect_all();
    mCalled = false;
    mCount = 0;
    mFirst = T1();
    mSecond = T2();
    mThird = T3();
    mFourth = T4();
  }

  bool called() const { return mCalled; }
  int count() const { return mCount; }
  const T1& first() const { return mFirst; }
  const T2& second() const { return mSecond; }
  const T3& third() const { return mThird; }
  const T4& fourth() const { return mFourth; }

private:
  bool mCalled = false;
  int mCount = 0;
  T1 mFirst{};
  T2 mSecond{};
  T3 mThird{};
  T4 mFourth{};
};

}  // namespace test
