#pragma once
// AdHoc_StartScreenState: the customer module's resting screen: on every
// entry a new main window with a new start view, and the tray. It decides
// whether the window comes to the front (UI_RESTORE) or the program stays
// in the tray (UI_HIDE_TO_TRAY), and watches the local computer's inquiry
// link: as soon as the logged-on user takes part in an active inquiry it
// sends the machine to waiting (unclaimed or reserved) or to the remote
// access state (active remote access or an assigned supporter).
//
// It posts only for an inquiry that the waiting state accepts as well
// (the read model names the user as its client); otherwise the two states
// would send the machine back and forth for ever, with a new main window
// each round. A state made without a main-window getter or maker is refused
// with an error line and makes no window.
//
// Thread rule: the machine's (main) thread.
#pragma push_macro("emit")
#undef emit
#include "delegate/SmartPtr.h"
#include "presentation/applet/AppState.h"
#include "presentation/applet/AppEvent.h"
#pragma pop_macro("emit")

#include "applet/AdHoc_TrayMaker.h"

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

class AdHoc_StartScreenState : public application::AppState {
public:
  using MainViewGetter = boost::function<boost::shared_ptr<MainView>()>;
  using MainViewMaker = boost::function<void()>;

  static AdHoc_StartScreenState* createAndAddTo(application::AppStateMachine& machine,
                                                application::service::DO_Repository& repository,
                                                hx::commandLineInterface* commandLine,
                                                const MainViewGetter& mainView, const MainViewMaker& newMainView,
                                                const AdHoc_TrayMaker& trayMaker = AdHoc_TrayMaker());
  ~AdHoc_StartScreenState() override;

  void setupView();
  void evualateShowState(application::AppEventName entering);
  bool runInBackground(application::AppEventName entering) const;
  void tryOpenInquiry();

  StartView* startView() const { return mStartView.get(); }
  bool holdsTray() const { return bool(mTray); }

protected:
  AdHoc_StartScreenState(application::AppStateMachine& machine, application::service::DO_Repository& repository,
                         hx::commandLineInterface* commandLine, const MainViewGetter& mainView,
                         const MainViewMaker& newMainView, const AdHoc_TrayMaker& trayMaker);
  void onEntry(QEvent* event) override;
  void onExit(QEvent* event) override;

private:
  bool refused() const { return mMainView.empty() || mNewMainView.empty(); }

  boost::shared_ptr<StartView> mStartView;
  boost::shared_ptr<void> mTray;
  SmartPtr<application::dm::LocalComputerInquiry> mLocalInquiry;
  hx::commandLineInterface* mCommandLine;
  MainViewGetter mMainView;
  MainViewMaker mNewMainView;
  AdHoc_TrayMaker mTrayMaker;
};
