#pragma once
// service::unix_layer::LaunchAgentFiles: the files behind one start at
// log-in. A launch agent is a property list copied from the template with
// element 0 of "ProgramArguments" set to the program; on this platform each
// agent is mirrored by an XDG autostart entry
// ($XDG_CONFIG_HOME/autostart/<agent name>.desktop, "~/.config" without the
// variable) that starts the same program, so that the desktop really runs
// it at the next log-in. The entry is written and removed together with its
// agent file; whether an agent is enabled stays "its agent file exists".
//
// Everything runs inside the process: the property list is edited with
// libplist and no tool or shell is run, so no character of a path is
// interpreted. Every file is written in one piece (a temporary name beside
// it, then a rename), so a reader never sees half a file.
//
// Bad input: a missing or unreadable template leaves the agent file (and its
// entry) missing or as it was; a template that is no property list, or has
// no string at element 0 of "ProgramArguments", is copied unchanged; a
// folder that cannot be made leaves the file missing. Nothing is reported:
// the caller sees the outcome through the agent file's existence.
//
// Thread rule: any thread, one operation per file at a time. A test may
// install a layer of its own through launchAgentFiles().
#include "unix/Replaceable.h"

#include <string>

namespace service::unix_layer {

class LaunchAgentFiles {
public:
  virtual ~LaunchAgentFiles() = default;

  // Creates the folder of `agentFile`, copies `templateFile` over it with
  // `program` as element 0 of "ProgramArguments", then writes the autostart
  // entry of the agent.
  virtual void install(const std::string& templateFile, const std::string& agentFile, const std::string& program);
  // Deletes the agent file and its entry; missing files are no error.
  virtual void remove(const std::string& agentFile);

  // The autostart entry of an agent file: the autostart folder + the agent
  // file's name with ".plist" replaced by ".desktop".
  static std::string desktopEntryPath(const std::string& agentFile);
  // The "Exec" value that starts exactly `program` with no arguments: the
  // path in double quotes with '"', '`', '$' and '\' escaped by a
  // backslash, then every backslash doubled for the string value, "%"
  // written "%%", and newline, tab and carriage return written as their
  // escapes.
  static std::string execValue(const std::string& program);
  // The property list of the template's bytes with `program` as element 0
  // of "ProgramArguments", as XML; the template's bytes unchanged when that
  // element cannot be set.
  static std::string configuredAgent(const std::string& templateBytes, const std::string& program);
};

hx::platform::Replaceable<LaunchAgentFiles>& launchAgentFiles();

}  // namespace service::unix_layer
