#pragma once
// Remote-object classes shared by the tests of the object world: a widget
// with methods of every kind and properties of several kinds, the three
// roles of one service ("Foo"), a class with a remote object as member and
// one unrelated to all of them.
#include "presentation/IExternizable.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace sl::testing {

class Widget : public IExternizable {
  SL_EXTERNIZABLE_CLASS(Widget)
  SL_CREATABLE_CLASS(Widget)

public:
  using SlBaseClass = IExternizable;
  using IExternizable::IExternizable;
  Widget() = default;

  static void reflectClass(ClassRecipe<Widget>& recipe)
  {
    recipe.method("SetValueRequest", METHOD_REQUEST, &Widget::SetValueRequest);
    recipe.method("OnValueEvent", METHOD_EVENT, &Widget::OnValueEvent);
    recipe.method("TwoArgs", METHOD_BROADCAST, &Widget::TwoArgs);
    recipe.method("AnyThreadCall", METHOD_BROADCAST | METHOD_ANY_THREAD, &Widget::AnyThreadCall);
    recipe.method("PrivateCall", METHOD_PRIVATE, &Widget::PrivateCall);
    recipe.method("FailingCall", METHOD_BROADCAST, &Widget::FailingCall);
    recipe.method("SlowCall", METHOD_BROADCAST, &Widget::SlowCall);
    recipe.property("mValue", &Widget::mValue);
    recipe.property("mText", &Widget::mText);
    recipe.property("mConstant", &Widget::mConstant);
  }

  void SetValueRequest(int value) { record(value); }
  void OnValueEvent(int value) { record(value); }
  void TwoArgs(int value, std::string text)
  {
    mValue = value;
    mText = std::move(text);
  }
  void AnyThreadCall(int value) { record(value); }
  void PrivateCall(int value) { record(value); }
  void FailingCall(int)
  {
    CallStack::GetCurrentCall().second.mError = hx::sl_WrongState;
  }
  void SlowCall(int) { mDuringCall(); }

  bool onFailedLocalInvoke(const std::string& method, Message&) override
  {
    mFailedNames.push_back(method);
    return mHandleUnknown;
  }
  using IExternizable::onSubscriberConnected;
  void onSubscriberConnected(int channel) override { mConnectedHooks.push_back(channel); }
  void Copy(const IExternizable&) override { ++mCopies; }

  int mValue = 0;
  std::string mText;
  const int mConstant = 7;

  std::atomic<int> mCalls{0};
  std::atomic<pthread_t> mCallThread{0};
  bool mHandleUnknown = false;
  std::vector<std::string> mFailedNames;
  std::vector<int> mConnectedHooks;
  int mCopies = 0;
  std::function<void()> mDuringCall = [] {};

private:
  void record(int value)
  {
    mValue = value;
    mCallThread = pthread_self();
    ++mCalls;
  }
};

// Holds its properties for the three roles below.
class FooRMI : public IExternizable {
  SL_EXTERNIZABLE_CLASS(FooRMI)

public:
  using SlBaseClass = IExternizable;
  using IExternizable::IExternizable;
  FooRMI() = default;
  static void reflectClass(ClassRecipe<FooRMI>& recipe) { recipe.property("mLevel", &FooRMI::mLevel); }
  int mLevel = 0;
};

class FooServer : public FooRMI {
  SL_EXTERNIZABLE_CLASS(FooServer)
  SL_CREATABLE_CLASS(FooServer)

public:
  using SlBaseClass = FooRMI;
  FooServer() = default;
  static void reflectClass(ClassRecipe<FooServer>& recipe)
  {
    recipe.behaviour(IS_SERVER);
    recipe.property("mServerOnly", &FooServer::mServerOnly);
  }
  std::string mServerOnly;
};

class FooProxy : public FooRMI {
  SL_EXTERNIZABLE_CLASS(FooProxy)
  SL_CREATABLE_CLASS(FooProxy)

public:
  using SlBaseClass = FooRMI;
  FooProxy() = default;
  static void reflectClass(ClassRecipe<FooProxy>& recipe) { recipe.behaviour(IS_PROXY | IS_CLIENT); }
};

class FooProxyServer : public IExternizable {
  SL_EXTERNIZABLE_CLASS(FooProxyServer)

public:
  using SlBaseClass = IExternizable;
  FooProxyServer() = default;
  static void reflectClass(ClassRecipe<FooProxyServer>&) {}
};

// A remote object with another one as its member.
class Holder : public IExternizable {
  SL_EXTERNIZABLE_CLASS(Holder)
  SL_CREATABLE_CLASS(Holder)

public:
  using SlBaseClass = IExternizable;
  Holder() = default;
  static void reflectClass(ClassRecipe<Holder>& recipe)
  {
    recipe.property("mChild", &Holder::mChild);
    recipe.property("mCount", &Holder::mCount);
  }
  SmartPtr<Widget> mChild;
  int mCount = 0;
};

class Unrelated : public IExternizable {
  SL_EXTERNIZABLE_CLASS(Unrelated)

public:
  using SlBaseClass = IExternizable;
  Unrelated() = default;
  static void reflectClass(ClassRecipe<Unrelated>& recipe) { recipe.property("mOther", &Unrelated::mOther); }
  double mOther = 0;
};

}  // namespace sl::testing
