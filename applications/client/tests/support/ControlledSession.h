#pragma once
// A real support session for the state strip: the supporter's program owns
// it ("home-s") and controls the screen of Anna, the customer ("home-c"),
// whose program holds the copy the strip reads through a read model. The
// copy's changes reach the read model's session-changed event, as the live
// read model passes them on, and the calls Anna's program makes reach the
// owner over the stand-in route. The queues of the programs' objects and
// Qt's loop run in turns.
#include "CaseWorld.h"

#pragma push_macro("emit")
#undef emit
#include "support/SessionWorld.h"
#pragma pop_macro("emit")

#include "presentation/UI/InRemoteAccessStateView.h"

#include <QApplication>

namespace application::testing {

class ControlledSession : public SessionWorld {
public:
  ControlledSession() : logs(scratchFolder("strip-sessionlogs"))
  {
    anna = keep(customer.createUser<dm::LoggedOnUser>("pc-c"));
    main.drain();
    join(SmartPtr<dm::User>(anna.get()), -30);
    session = createSession(configuration(logs));
    route();
    copy = keep(copyOf(session));
    model->client = anna;
    model->session = SmartPtr<dm::Session>(copy.get());
    model->sessionId = dm::SessionIdentity(copy ? copy->getIdentity() : std::string());
    if (copy) copy->changeSignal().connect(&forward, &Forward::onChange);
    forward.model = model.get();
  }
  ~ControlledSession() override
  {
    forward.disconnect_all();
    model->session.reset();
  }
  void TestBody() override {}
  using SessionWorld::customer;
  using SessionWorld::logged;

  // Anna's state strip on `parent`, shown and settled.
  InRemoteAccessStateView* stripOn(QWidget& parent)
  {
    auto* strip = new InRemoteAccessStateView(&parent);
    strip->setup(*customer.facade, bus, anna, SmartPtr<dm::InquiryRdModelProjection>(model.get()));
    parent.show();
    settle();
    return strip;
  }

  // Qt's loop, the queue and the route, until the change has gone round.
  void settle(int rounds = 30)
  {
    for (int i = 0; i < rounds; ++i) {
      QApplication::processEvents();
      main.drain();
      route();
    }
  }

  struct Forward : hx::delegate::CallBack {
    CaseRdModel* model = nullptr;
    ~Forward() override { disconnect_all(); }
    void onChange()
    {
      if (model) model->sessionChanged();
    }
  };

  std::string logs;
  SmartPtr<dm::LoggedOnUser> anna;
  SmartPtr<dm::SessionImpl> session, copy;
  SmartPtr<CaseRdModel> model{new CaseRdModel};
  Forward forward;
  EventBus bus{50};
};

}  // namespace application::testing
