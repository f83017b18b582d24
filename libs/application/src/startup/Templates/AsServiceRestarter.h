#pragma once
// application::controller::AsServiceRestarter: the start mode that restarts
// the installed remote host (the remote-host settings and the remote host's
// tray start it with administrator rights). It runs the remote host's start
// script with "-restart" and ends the program: hx_Quit after a good
// restart, hx_CouldNotStartService when the script could not run or ended
// with a status other than 0. No user interface.
//
// The script's path keeps the installed layout's name and lies under the
// program's root (hx::platform::resolveFolder); the blank in it belongs to
// the path, and the script is started directly, without a shell.
//
// terminateRunningRemoteHosts ends other running instances of the remote
// host; the start steps do not use it. It ends only processes named
// "client" (any case) that run this very executable as the current user,
// with their descendants; never this process.
//
// Main thread; the run step blocks it, without running events, until the
// script has ended.
#include "startup/StartupTemplateBase.h"

#include <string>

namespace application::controller {

class AsServiceRestarter : public StartupTemplateBase {
public:
  static constexpr const char* cStartScript = "/Applications/Daroza-Vevo 15.app/Contents/MacOS/startRemoteHost";
  static constexpr const char* cRestartArgument = "-restart";
  static constexpr const char* cRemoteHostName = "CLIENT";

  AsServiceRestarter();
  ~AsServiceRestarter() override;

  static unsigned int implements();
  static SmartPtr<IStartupTemplate> create();

  // Merges `result` into mResult and reports mResult before it returns.
  void onAppInit(hx::ErrorID result, OnResult onResult) override;
  // Restarts the remote host and reports that result merged with hx_Quit
  // before it returns.
  void onAppRun(hx::ErrorID result, OnResult onResult) override;

  // Runs the start script with "-restart" to its end: NoError when it ended
  // with status 0, else hx_CouldNotStartService.
  hx::ErrorID startInstalledRemoteHost();
  // The resolved path of the start script.
  static std::string startScriptPath();
  // Kills (SIGKILL) every other instance of the remote host, each after its
  // descendants. Failed kills are not reported: always NoError.
  hx::ErrorID terminateRunningRemoteHosts();
  // Kills every descendant of `pid`, the deepest first, so that none is
  // handed to another parent before it is found; never this process and
  // never a pid of 0 or below.
  void terminateChildren(long pid);

private:
  hx::ErrorID mResult = hx::NoError;
};

}  // namespace application::controller
