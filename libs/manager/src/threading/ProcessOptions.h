#pragma once
// hx::threading::ProcessOptions: the description of a process: which program,
// with which command line, in which log-on session and desktop, in which
// working folder, as which user, with which elevation and creation flags.
//
// The same description serves to start a process (it fills its SpawnOptions
// base, which the process object hands to the spawning layer) and to
// recognise one (equals). configure, copying and assignment refill the base
// from the fields; settings made on the base directly (standard handles) are
// not copied.
//
// The command line is a text: the base splits it into the child's arguments
// at blanks, keeping text between single or between double quotes together
// (see SpawnOptions). Where the arguments are known one by one, setArguments
// gives them to the child exactly as they are, with no joining and splitting
// in between.
//
// A plain value, not locked; one thread at a time.
#include "ErrorID.h"
#include "threading/LogonSession.h"
#include "threading/unix/SpawnOptions.h"

#include <cstdint>
#include <string>
#include <vector>

namespace hx::threading {

// The elevation asked for; 1 is what every starter passes and what equals
// treats as no preference. Other values are only carried and compared.
enum VISTA_ELEVATION_TYPE : std::int32_t {
  ElevationTypeDefault = 1,
};

// Creation flags, only carried and compared: the program passes 1, a
// relaunch of the program itself 0.
enum APPLICATION_CREATION_FLAGS : std::uint32_t {
  CreationFlagsNone = 0,
  CreationFlagsDefault = 1,
};

class ProcessOptions : public posix::SpawnOptions {
public:
  ProcessOptions(const std::string& executable, const std::string& commandLine, APPLICATION_CREATION_FLAGS flags,
                 LOGON_SESSION_ID session, const std::string& desktop, const std::string& workingDir,
                 const std::string& user, const std::string& domain, const std::string& password,
                 VISTA_ELEVATION_TYPE elevation, unsigned int matchValue1, unsigned int matchValue2,
                 unsigned int matchValue3);
  // The description of a running process. This platform cannot tell it, so
  // the options are empty (session 0, elevation 1, flags 1) and an error
  // line says so.
  explicit ProcessOptions(long processId);
  ProcessOptions(const ProcessOptions& other);
  ProcessOptions& operator=(const ProcessOptions& other);
  ~ProcessOptions() override;

  // Refills the description: the executable with environment placeholders
  // expanded and enclosing quotes removed; the command line prefixed with the
  // executable's file name and a blank when there is an executable (the name
  // is taken before the quotes go, and an empty command line leaves the
  // blank); the other fields as given. Nothing is validated. Drops arguments
  // given with setArguments.
  void configure(const std::string& executable, const std::string& commandLine, APPLICATION_CREATION_FLAGS flags,
                 LOGON_SESSION_ID session, const std::string& desktop, const std::string& workingDir,
                 const std::string& user, const std::string& domain, const std::string& password,
                 VISTA_ELEVATION_TYPE elevation, unsigned int matchValue1, unsigned int matchValue2,
                 unsigned int matchValue3);

  // The child's arguments one by one, the first being the name the child
  // sees as its own; the command line becomes their blank-joined text (for
  // display). The program executed stays the executable, or the first
  // argument when there is none. An empty list goes back to the command line.
  void setArguments(std::vector<std::string> arguments);

  // Passes the description to the base: the arguments given one by one, or
  // else the command line made of the executable in double quotes, a blank
  // and mCommandLine (so "/a/tool" with "tool -x" gives the child "/a/tool",
  // "tool" and "-x"); the executable as the program to run (the first
  // argument when it is empty); the working folder (empty: the parent's).
  void fillSuperOptions();

  // NoError when `other` matches this description, else the first failing
  // criterion: users, domains (hx_DoesNotMatch), passwords
  // (sl_WrongProxyCredentials), sessions (sl_WrongID), elevations,
  // executables' file names and this side's match values (hx_DoesNotMatch).
  // Empty fields on either side match anything; the placeholder users are
  // resolved first. hx_WrongParameter when nothing was compared.
  ErrorID equals(const ProcessOptions& other) const;

  LOGON_SESSION_ID mConsoleSession = InvalidSessionId;
  std::string mExecutable;
  std::string mCommandLine;
  std::string mDesktop;
  std::string mWorkingDir;
  std::string mUser;
  std::string mDomain;
  std::string mPassword;
  unsigned int mMatchValue1 = 0;
  unsigned int mMatchValue2 = 0;
  unsigned int mMatchValue3 = 0;
  VISTA_ELEVATION_TYPE mElevationType = ElevationTypeDefault;
  APPLICATION_CREATION_FLAGS mApplicationFlags = CreationFlagsDefault;
  // Set by setArguments; empty while the command line is used.
  std::vector<std::string> mArguments;

private:
  void copyFields(const ProcessOptions& other);
};

}  // namespace hx::threading
