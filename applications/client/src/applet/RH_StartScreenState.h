#pragma once
// RH_StartScreenState: the remote host's window opened from the tray: on
// every entry a new main window with a new start view, brought to the front
// (UI_RESTORE). Entered by CONNECT_TO_EVENT, the event's connection ID is
// put into the start view's company or session field. It watches the local
// computer's inquiry link: as soon as the logged-on user takes part in an
// active inquiry that names that user as its client, it sends the machine
// to waiting (unclaimed or reserved) or to the support session (active
// remote access or an assigned supporter).
//
// A state made without a main-window getter or maker is refused with an
// error line and makes no window; the watch still runs.
//
// Thread rule: the machine's (main) thread.
#pragma push_macro("emit")
#undef emit
#include "delegate/SmartPtr.h"
#include "presentation/applet/AppState.h"
#pragma pop_macro("emit")

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

class MainView;
class QEvent;
class StartView;

namespace hx {
class commandLineInterface;
}

namespace application {
class AppStateMachine;
namespace dm {
class LocalComputerInquiry;
}
}  // namespace application

class RH_StartScreenState : public application::AppState {
public:
  using MainViewGetter = boost::function<boost::shared_ptr<MainView>()>;
  using MainViewMaker = boost::function<void()>;

  static RH_StartScreenState* createAndAddTo(application::AppStateMachine& machine,
                                             application::service::DO_Repository& repository,
                                             hx::commandLineInterface* commandLine, const MainViewGetter& mainView,
                                             const MainViewMaker& newMainView);
  ~RH_StartScreenState() override;

  void setupView();
  void tryOpenInquiry();

  StartView* startView() const { return mStartView.get(); }

protected:
  RH_StartScreenState(application::AppStateMachine& machine, application::service::DO_Repository& repository,
                      hx::commandLineInterface* commandLine, const MainViewGetter& mainView,
                      const MainViewMaker& newMainView);
  void onEntry(QEvent* event) override;
  void onExit(QEvent* event) override;

private:
  bool refused() const { return mMainView.empty() || mNewMainView.empty(); }

  boost::shared_ptr<StartView> mStartView;
  SmartPtr<application::dm::LocalComputerInquiry> mLocalInquiry;
  hx::commandLineInterface* mCommandLine;
  MainViewGetter mMainView;
  MainViewMaker mNewMainView;
};
