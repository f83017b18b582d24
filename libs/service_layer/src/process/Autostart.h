#pragma once
// service::Autostart: starts the program when the user logs in, through two
// launch agents in ~/Library/LaunchAgents: the always agent (the agent
// label + ".plist") starts it at every log-in while it exists; the once
// agent (label + ".once.plist") does the same until a caller removes it
// again, for a need that ends (summaries waiting for confirmation). Both
// are copies of the template agent label + ".plist" in the Resources
// folder beside the program ("<program folder>/../Resources"), with
// element 0 of "ProgramArguments" set to the program to start; on this
// platform each is mirrored by an autostart entry (unix/LaunchAgentFiles).
//
// Enabling writes the agent for the running program at once, then asks the
// update service for the installed program of the running major version
// and, when its answer comes and the agent file still exists, re-points the
// agent at the first entry point found (the running program when none is,
// or on an error). So a disable that comes before the answer wins.
//
// Whether an agent is enabled is exactly whether its file exists; nothing
// else is kept. No operation reports failure: a missing template or a
// folder that cannot be made leaves the agent missing.
//
// Thread rule: the thread with the service registry (the main thread, with
// its event loop); the update service's answer arrives there.
#include "ErrorID.h"
#include "startup/TiremEnums.h"
#include "update/IUpdateComponent.h"

#include <string>
#include <vector>

namespace service {

class ServiceRepository;

class Autostart {
public:
  // The agent label, which names the template and both agent files.
  static constexpr const char* cAgentLabel = "com.norvale.tirem.autostart";

  static void enableAlways(ServiceRepository& registry, tirem::COMPONENT_ROLE role, const std::string& updateAddress);
  static void disableAlways();
  static bool isAlwaysEnabled();
  static void enableOnce(ServiceRepository& registry, tirem::COMPONENT_ROLE role, const std::string& updateAddress);
  static void disableOnce();
  static bool isOnceEnabled();

  // The agent files: the home folder (read at each call) +
  // "/Library/LaunchAgents/" + label + ".plist" or ".once.plist".
  static std::string alwaysAgentFile();
  static std::string onceAgentFile();
  // The template: the running program's folder + "/../Resources/" + label +
  // ".plist".
  static std::string templateFile();
};

// The steps both agents share, on the agent file F.
void enable(const std::string& agentFile, ServiceRepository& registry, tirem::COMPONENT_ROLE role,
            const std::string& updateAddress);
void disable(const std::string& agentFile);
bool isEnabled(const std::string& agentFile);
// The update service's answer: re-points F, when it still exists, at the
// first entry point's path, or at the running program without one. The
// error is not looked at.
void enableWithFoundUpdates(hx::ErrorID error, const std::vector<IUpdateComponent::EntryPoint>& entries,
                            const std::string& agentFile);
// Makes the agent folder, copies the template over T and sets the program
// path P (the running program when empty).
void configureAndCopyAutostartPlistFile(const std::string& target, const std::string& program);

}  // namespace service
