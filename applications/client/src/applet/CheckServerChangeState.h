#pragma once
// CheckServerChangeState: the customer module's first state without a
// screen. It compares the server named by the "gateway" option with the
// stored connection server. When taking it over would move the client
// between the service's own servers, the second service's server and a
// customer's own server, the user is asked (take over, keep, cancel);
// otherwise the new server is taken over silently, or the stored one stays,
// repaired to the default where it is incomplete. It then posts DONE_EVENT,
// or QUIT_EVENT when the user cancels.
//
// Leaving the state cuts the dialog's answers off, so a late answer does
// nothing.
//
// Thread rule: the machine's (main) thread.
#pragma push_macro("emit")
#undef emit
#include "delegate/SmartPtr.h"
#include "domainmodel/values/Url_w_SSH_Auth.h"
#include "presentation/applet/AppState.h"
#pragma pop_macro("emit")

class QEvent;

namespace hx {
class commandLineInterface;
}

namespace application {
class AppStateMachine;
namespace dm {
class Configuration;
}
}  // namespace application

class CheckServerChangeState : public application::AppState {
public:
  static CheckServerChangeState* createAndAddTo(application::AppStateMachine& machine,
                                                application::service::DO_Repository& repository,
                                                hx::commandLineInterface* commandLine);
  ~CheckServerChangeState() override;

  void askUserHowToProceed(application::dm::Url_w_SSH_Auth& address);
  void onOverwrite(const application::dm::Url_w_SSH_Auth& address);
  void onKeepOldServer();
  void sendDoneEvent();
  void sendQuitEvent();

  SmartPtr<application::dm::Configuration> config() const;
  application::dm::Url_w_SSH_Auth currentServer() const;

protected:
  CheckServerChangeState(application::AppStateMachine& machine, application::service::DO_Repository& repository,
                         hx::commandLineInterface* commandLine);
  void onEntry(QEvent* event) override;
  void onExit(QEvent* event) override;

private:
  hx::commandLineInterface* mCommandLine;
};
