#pragma once
// The start screen's world over the local service program, for a forked
// child whose main thread owns everything, as in the program: Anna's
// supporter program of the company "acme" (its account, name object and
// list, made by her program), and the customer's program, on whose facade
// the start screen runs: a local computer double whose logged-on user is
// his published user "Jürgen €" on the computer "pc-c" (its record stored),
// the log-event service recorded. Both programs are of product generation
// 9, so a session number must encode 9 to be entered. Waits run the event
// loop, so that the programs' queued calls and the service's answers come
// in meanwhile.
#pragma push_macro("emit")
#undef emit
#include "domainmodel/computer/Computer.h"
#include "domainmodel/user/LoggedOnUser.h"
#include "support/ProgramsOverService.h"
#include "support/UserWorld.h"
#pragma pop_macro("emit")

#include <algorithm>
#include <string>
#include <vector>

namespace client::testing {

using namespace application::testing;

class StartOverService : public ProgramsOverService {
public:
  explicit StartOverService(const sl::Url& rpcUrl) : ProgramsOverService(rpcUrl) {}
  ~StartOverService()
  {
    events.disconnect_all();
    releaseHeld();
    if (computer) computer->loggedOn.reset();
    computer.reset();
    annasSupporter.reset();
    customersUser.reset();
    list.reset();
    for (ServiceProgram* program : {&anna, &customer}) program->reset();
  }

  // Both programs connected, the company, Anna logged on, the customer's
  // computer and user; false (and the case failed) when a step did not
  // come through.
  bool make()
  {
    if (!connect({&anna, &customer})) return false;
    customer.facade->serverDO_Repo()->creator().registerType<application::dm::Computer>();
    customer.facade->distributedDO_Repo()->creator().registerType<application::dm::LoggedOnUser>();
    list = makeCompany(anna);
    if (!list) return false;
    annasSupporter = logOn(anna, "pc-s", "Anna Schmidt");
    if (!annasSupporter) return false;

    if (!expect(bool(obtain<application::dm::Computer>(customer, "Computer~pc-c", true)), "computer")) return false;
    customersUser = customer.facade->createDistributed<application::dm::LoggedOnUser>(
        application::dm::ComputerIdentity("pc-c"));
    if (!expect(bool(customersUser), "customer's user")) return false;
    customersUser->application::dm::UserImpl::alias("Jürgen €");
    customer.user = SmartPtr<application::dm::User>(customersUser.get());
    computer = customer.facade->instance<FakeLocalComputer>();
    if (!expect(bool(computer), "local computer")) return false;
    computer->loggedOn = customersUser;
    customer.facade->instance<application::dm::LogEventService>()->mLogEvent.connect(&events,
                                                                                   &LogEventRecorder::onEvent);
    return true;
  }

  // Anna's support case behind the session number: her case, and the
  // session name object leading to it; null when a step failed.
  SmartPtr<application::dm::Inquiry> annasCaseBehind(const std::string& number)
  {
    Answer made;
    anna.facade->createInquiryBySupporterWoSession(annasSupporter, made.onObject(), made.onError());
    if (!answered(made, "Anna's case")) return SmartPtr<application::dm::Inquiry>();
    held.push_back(made.object);
    const SmartPtr<application::dm::Inquiry> inquiry = made.as<application::dm::Inquiry>();
    const auto name = obtain<application::dm::SessionName>(anna, "SessionName~" + number, true);
    if (!expect(bool(name), "session name")) return SmartPtr<application::dm::Inquiry>();
    name->set(inquiry);
    return inquiry;
  }
  // The stored object as Anna's program finds it, held until the end.
  template <class T>
  SmartPtr<T> annaFinds(const std::string& identity)
  {
    return obtain<T>(anna, identity, false);
  }
  // The stored object as the customer's program finds it, held until the
  // end.
  template <class T>
  SmartPtr<T> customerFinds(const std::string& identity)
  {
    return obtain<T>(customer, identity, false);
  }

  ServiceProgram anna, customer;
  SmartPtr<application::dm::Supporter> annasSupporter;
  SmartPtr<application::dm::LoggedOnUser> customersUser;
  SmartPtr<FakeLocalComputer> computer;
  // The company's list, as Anna's program holds it.
  SmartPtr<application::dm::Inquiries> list;
  // The customer's program's log events, "<id> <first parameter>".
  LogEventRecorder events;
};

}  // namespace client::testing
