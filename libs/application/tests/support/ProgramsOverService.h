#pragma once
// What the worlds of windows over the local service program share, for a
// forked child whose main thread (the application's, serving its queue
// inside Qt's event loop) owns everything, as in the program: supporter
// programs of the company "acme" on one fake network, connected; the
// company's account, name object and list made by one of them; stored
// objects made or found by a program and held until the world ends; and
// waits that run the event loop, so that the programs' queued calls and
// the service's answers come in meanwhile. A step that does not come
// through fails the case and answers false or null.
#pragma push_macro("emit")
#undef emit
#include "support/SupporterPrograms.h"
#pragma pop_macro("emit")

#include <QString>
#include <QTest>
#include <QWidget>

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace application::testing {

class ProgramsOverService {
public:
  static constexpr const char* cCompanyId = "0123456789";
  static constexpr int cWaitMs = 20000;

  static bool waitFor(const std::function<bool()>& done, int ms = cWaitMs) { return QTest::qWaitFor(done, ms); }
  // Types into the widget as a keyboard does: each character a key press
  // with its text (QTest's keyClicks takes Latin-1 only); a character beyond
  // the 16-bit range (an emoji) is one press with both its UTF-16 units.
  static void typeKeys(QWidget* widget, const QString& text)
  {
    for (qsizetype at = 0; at < text.size();) {
      const qsizetype units = text.at(at).isHighSurrogate() && at + 1 < text.size() ? 2 : 1;
      QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, text.mid(at, units), Qt::NoModifier);
      at += units;
    }
  }

  ProgramsOverService(const ProgramsOverService&) = delete;
  ProgramsOverService& operator=(const ProgramsOverService&) = delete;

protected:
  explicit ProgramsOverService(const sl::Url& rpcUrl) : mRpcUrl(rpcUrl) {}
  ~ProgramsOverService() { network.reset(); }

  // Each program made as a supporter's program and connected.
  bool connect(std::initializer_list<ServiceProgram*> programs)
  {
    ConfigurationWorld::useApplicationNames();
    RecorderDouble::stops = true;
    RecorderDouble::possible = true;
    RecorderDouble::calls.clear();
    resetCounts();
    // A program that needs a network of another kind sets it before.
    if (!network) network = new ::service::testing::FakeNetwork;
    for (ServiceProgram* program : programs) makeSupporterProgram(*program, network, mRpcUrl);
    network->setConnected(true);
    for (ServiceProgram* program : programs)
      if (!expect(waitFor([&] { return program->stack.rpc->isConnected(); }), "connected")) return false;
    return true;
  }
  // The company's account, name object and list, made by the program.
  SmartPtr<dm::Inquiries> makeCompany(ServiceProgram& program)
  {
    const auto account = obtain<dm::CompanyAccount>(program, "CompanyAccount~acme", true);
    const auto name = obtain<dm::CompanyAccountName>(program, std::string("CompanyAccountName~") + cCompanyId, true);
    const auto list = obtain<dm::Inquiries>(program, "Inquiries~acme", true);
    if (!expect(account && name && list, "company")) return SmartPtr<dm::Inquiries>();
    account->set(dm::CompanyAccountNameIdentity(cCompanyId));
    name->set(dm::CompanyAccountIdentity("acme"));
    return list;
  }
  // The program's supporter of the company, published under the
  // computer's name with that display name.
  SmartPtr<dm::Supporter> logOn(ServiceProgram& program, const std::string& computer, const std::string& name)
  {
    const SmartPtr<SupporterKind> kind = program.facade->createDistributed<SupporterKind>(dm::ComputerIdentity(computer));
    if (!expect(bool(kind), "logged on")) return SmartPtr<dm::Supporter>();
    kind->companyAccountNameIdentity(dm::CompanyAccountNameIdentity(cCompanyId));
    kind->dm::UserImpl::alias(name);
    program.user = SmartPtr<dm::User>(kind.get());
    return SmartPtr<dm::Supporter>(kind.get());
  }
  // The stored object of that identity, made (`create`) or found by the
  // program, held until releaseHeld.
  template <class T>
  SmartPtr<T> obtain(ServiceProgram& program, const std::string& identity, bool create)
  {
    Answer answer;
    if (create)
      program.facade->createOnServer(dm::Identity(identity), answer.onObject(), answer.onError());
    else
      program.facade->findOnServer(dm::Identity(identity), answer.onObject(), answer.onError());
    if (!answered(answer, identity)) return SmartPtr<T>();
    held.push_back(answer.object);
    return answer.as<T>();
  }
  // The held objects shut down, newest first; before the programs go.
  void releaseHeld()
  {
    for (auto it = held.rbegin(); it != held.rend(); ++it) (*it)->onShutdownBegin();
    held.clear();
  }

  static bool expect(bool ok, const std::string& step)
  {
    EXPECT_TRUE(ok) << step;
    return ok;
  }
  static bool answered(const Answer& answer, const std::string& step)
  {
    return expect(waitFor([&] { return answer.calls > 0; }), step) && expect(!answer.failed, step) &&
           expect(bool(answer.object), step);
  }

  SmartPtr<::service::testing::FakeNetwork> network;
  std::vector<SmartPtr<dm::DomainObject>> held;

private:
  sl::Url mRpcUrl;
};

}  // namespace application::testing
