#pragma once
// application::controller::AsClient: the start template of the client, that
// is the customer module and every process of the remote-host edition (each
// start mode no other template claims; it is also the registry's fallback).
//
// Init takes the single-instance guard, prepares Qt (dictionaries, fonts,
// tool-tip style), builds the model (service registry and domain-object
// repository), makes the root objects (product role, configuration,
// connection wish, this computer, the updater of the role, the generation
// switch) and sets up the local IPC: only the process holding the right to
// run listens, every process connects to the service process. Run starts
// the UI controller, or for a process without a user (privileges 3 and 4)
// reports whether it may run. Exit tears down the user interface, the
// repository, the service registry, the builder and the guard, in that
// order, and always reports NoError.
//
// The process privilege comes from the start-mode configuration; it picks
// the component role (remote host for 2 and 3, guest otherwise), whether a
// user interface runs, the remote host's periodic updater (2 only), the
// settings stores and the repository kind.
//
// Thread rule: made and driven on the main thread (the start-up model makes
// it there), which needs the program's application object and its queue.
// Init and run report inside the call; pre-init and exit through the queue.
#include "ProductEnums.h"
#include "startup/StartupTemplateBase.h"
#include "startup/TiremEnums.h"

#include <boost/shared_ptr.hpp>

#include <memory>

class SupportGuestUI;

namespace service {
class ProcessRightToLifeObserver;
class ServiceRepository;
}  // namespace service

namespace application {
namespace dm {
class Configuration;
class DM_Builder;
}  // namespace dm
namespace service {
class DO_Repository;
}
}  // namespace application

namespace application::controller {

class AsClient : public StartupTemplateBase {
public:
  // The tool-tip style every window of the program shares.
  static constexpr const char* cToolTipStyleSheet =
      "QToolTip\n{\n\tbackground-color: white;\n\tcolor: rgb(57,58,66);\n}";
  // The fonts of the shared UI elements that the windows name by family.
  static constexpr const char* cLightFont = ":/fonts/Interstate-Light2.ttf";
  static constexpr const char* cBoldFont = ":/fonts/Interstate-Bold2.ttf";

  static unsigned int implements();
  static SmartPtr<IStartupTemplate> create();

  AsClient();
  // Releases only the reference to the guard; the exit step deletes the
  // user interface and the builder.
  ~AsClient() override;
  AsClient(const AsClient&) = delete;
  AsClient& operator=(const AsClient&) = delete;

  void onAppInit(hx::ErrorID result, OnResult onResult) override;
  void onAppRun(hx::ErrorID result, OnResult onResult) override;
  void onAppExit(hx::ErrorID result, OnResult onResult) override;

  // Takes the guard for this log-on session, the default product name and
  // the privilege: NoError when this process took the right to run, else
  // hx_ApplicationAlreadyRunning or hx_AccountRestriction. An earlier guard
  // is released.
  hx::ErrorID tryEnforceMyRightToLife();
  // The guard's quit function: ends the event loop with hx_Quit.
  static void onQuitRequestFromRightToLifeObserver();
  // Dictionaries "client" then "application", both fonts, the tool-tip
  // style sheet. Needs the application object.
  static void configureQtApplication();

  // Makes the builder, builds, makes the root objects; the build's result.
  hx::ErrorID createDomainModelForGuest();
  void createAndConfigureRootObjectsForGuest();
  // The first value of "displayName", when given, as the user alias.
  void trySetDisplayNameFromCmdLine(const SmartPtr<application::dm::Configuration>& configuration);
  void setupIPC();

  // The two branches of the run step.
  hx::ErrorID runWithUi();
  hx::ErrorID runWithoutUi();

  void onReadyForContinueDeletion(hx::ErrorID result, OnResult onResult);
  void demolishDomainModelForGuest();

  // The start-mode configuration's start privilege; UNDEFINED_PRIVILEGE_MODE
  // before pre-init.
  norvale::PrivilegeOfProcess privilege() const;
  tirem::COMPONENT_ROLE componentRole() const;
  // Privileges 3 and 4.
  bool runsWithoutUi() const;
  // The builder's repositories; null without a builder.
  application::service::DO_Repository* getDO_Repository() const;
  ::service::ServiceRepository* serviceRepository() const;
  // The user interface while it runs; null before the run step and after
  // the exit step.
  SupportGuestUI* userInterface() const { return mUi.get(); }
  const boost::shared_ptr<::service::ProcessRightToLifeObserver>& rightToLife() const { return mRightToLife; }

  // Have no effect on this platform.
  void setupStatusMouse() {}
  void showAllDialogs() {}

private:
  boost::shared_ptr<::service::ProcessRightToLifeObserver> mRightToLife;
  std::unique_ptr<application::dm::DM_Builder> mBuilder;
  hx::ErrorID mResult = hx::NoError;
  std::unique_ptr<SupportGuestUI> mUi;
};

}  // namespace application::controller
