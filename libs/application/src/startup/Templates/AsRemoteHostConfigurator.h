#pragma once
// application::controller::AsRemoteHostConfigurator: the start mode that an
// installer runs once, without a user interface, to write the remote
// host's settings from command-line options and, on request, to register
// this computer with a company account on the server, so that the
// company's supporters see it among their remote hosts. It builds the
// domain model as the client does, in the role of the remote-host setup,
// goes online, applies the options in a fixed order, logs the outcome of
// the registration and ends the program with hx_Quit.
//
// The options (all optional, read through the command-line parser):
// "gateway", "enableUsePasswordForSettingsDialog" (wins over)
// "disableUsePasswordForSettingsDialog", "setSettingsDialogPassword",
// "preferedCompanyAccount", "setAccessPassword", "registerAtCompanyAccount",
// "removeRemoteProcDll". The two passwords come on the command line (the
// installer's interface); they go to the configuration, which stores them
// by its own rules, and into no log line.
//
// The waits run the main thread's events (performSleepEx), so the
// repository's answers arrive meanwhile. Their limits are settings that
// tests shorten (waitLimits()).
//
// Main thread only.
#include "startup/StartupTemplateBase.h"

#include "domainmodel/company/CompanyAccountNameIdentity.h"

#include <string>

namespace hx {
class commandLineInterface;
}
namespace service {
class ServiceRepository;
}
namespace application::service {
class DO_Repository;
}
namespace application::dm {
class Configuration;
class DM_Builder;
}  // namespace application::dm

namespace application::controller {

class AsRemoteHostConfigurator : public StartupTemplateBase {
public:
  // How long the steps wait, in milliseconds.
  struct WaitLimits {
    // For the connection to the server.
    unsigned int online = 20000;
    // For each repository search.
    unsigned int search = 200000;
    // For this machine's computer record.
    unsigned int computer = 20000;
    // For the server's echo after the addition.
    unsigned int echo = 20000;
  };
  // No limit for awaitOnlineState.
  static constexpr unsigned int cNoLimit = 0xFFFFFFFFu;

  AsRemoteHostConfigurator();
  // Leaves a builder that the exit step did not take down alone.
  ~AsRemoteHostConfigurator() override;

  static unsigned int implements();
  static SmartPtr<IStartupTemplate> create();
  // The limits every configurator uses; set before the run step.
  static WaitLimits& waitLimits();

  // Waits at start-up wait point 0, then as the base.
  void onAppPreInit(hx::ErrorID result, SmartPtr<StartupModel> model, OnResult onResult) override;
  // Builds the model and its root objects; reports the build's error, else
  // the merged result, before it returns.
  void onAppInit(hx::ErrorID result, OnResult onResult) override;
  // Applies the options, registers the computer when asked, and reports
  // `result` merged with hx_Quit before it returns.
  void onAppRun(hx::ErrorID result, OnResult onResult) override;
  // Demolishes the model and deletes the builder; reports NoError through
  // the queue.
  void onAppExit(hx::ErrorID result, OnResult onResult) override;

  // The init step's work without its report: the build's result.
  hx::ErrorID createDomainModelForRH_Configuration();
  // The product role, the configuration (online wanted), the connection
  // wish and the local computer.
  void createAndConfigureRootObjectsForRH_Configuration();

  // Waits until the repository is connected to the server, the network
  // connection reports an error, or `limitMs` has passed (cNoLimit: no
  // limit). NoError when connected; else the connection's error, or
  // sl_GeneralException when it reports none.
  static hx::ErrorID awaitOnlineState(application::service::DO_Repository* repository,
                                      ::service::ServiceRepository* services, unsigned int limitMs);
  // Adds this computer to the assigned computers of the company account of
  // `identity` (once: a computer listed already is not added again). The
  // error of a search ends it with that error; a search without any answer
  // within its limit with sl_TimeOut, an answer of the wrong class with
  // sl_WrongType; no computer record of this machine with hx_DoesNotExists.
  static hx::ErrorID addMyselfToRemoteHostListOfSupporter(const application::dm::CompanyAccountNameIdentity& identity,
                                                          application::service::DO_Repository* repository,
                                                          ::service::ServiceRepository* services);
  // awaitOnlineState with the builder's repositories and the online limit,
  // then the registration above.
  hx::ErrorID addMyselfToRemoteHostListOfSupporter(const application::dm::CompanyAccountNameIdentity& identity);
  // The server's echo, so that it has taken the addition before the program
  // goes on; its answer is not examined.
  static void awaitServerAddedRH(::service::ServiceRepository* services);
  // One LogProfile line with the registration's outcome.
  void dumpResultOfAddingComputer(hx::ErrorID result, const application::dm::CompanyAccountNameIdentity& identity);

  void onReadyForContinueDeletion(hx::ErrorID result, const OnResult& onResult);
  void internAppPreInit(hx::ErrorID id, const OnResult& onResult);

  hx::commandLineInterface& commandLine() const;
  SmartPtr<application::dm::Configuration> configuration() const;
  // The option's first value; empty when absent.
  std::string option(const char* name) const;
  application::service::DO_Repository* getDO_Repository() const;
  ::service::ServiceRepository* serviceRepository() const;

private:
  application::dm::DM_Builder* mBuilder = nullptr;
  hx::ErrorID mResult = hx::NoError;
};

}  // namespace application::controller
