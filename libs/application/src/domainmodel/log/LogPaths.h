#pragma once
// application::dm::LogPaths: the names of everything one support session
// leaves on disk, made once when the session is set up. Below the folder for
// session logs lies one folder per session, named by the session log name
// (the local start time "yyyy-mm-dd-hhmmss", "_", the session ID); in it the
// session log (<name>.xml), the recording's movie (<movie>.swf) and page
// (<movie>.html) and the system-information files; beside the session
// folders the index "sessions10.xml".
//
// The session ID is service data: every character but letters, digits, "-"
// and "_" becomes "_" in the name, so that no ID reaches outside the folder
// for session logs. Times are local at the offset in force at the moment
// shown.
//
// A plain value; nothing changes after construction (sysinfoFile alone
// reads the clock). Making one creates nothing on disk. No lock.
#include "ErrorID.h"
#include "delegate/SmartPtr.h"
#include "io/Path.h"

#include <string>

namespace application::dm {

class Session;

class LogPaths {
public:
  static constexpr const char* cIndexFileName = "sessions10.xml";
  static constexpr const char* cPlayerFileName = "recording_player.swf";

  // `logsFolder` is the folder for session logs; the player is looked for
  // in the working directory of this moment.
  LogPaths(const std::string& logsFolder, const SmartPtr<Session>& session);

  // Creates the session's folder and every missing one above it; NoError
  // also when it exists.
  hx::ErrorID createLogDirectory() const;

  hx::io::Path logDirectory() const { return mLogDirectory; }
  const std::string& sessionLogName() const { return mSessionLogName; }
  hx::io::Path logFile() const;
  // "<name>\<name>.xml": the log seen from the index's folder, with a
  // backslash on every platform.
  std::string relativeLogFilePath() const;
  // The recording's base path, without extension.
  hx::io::Path recordingFile() const;
  std::string recordingSWF_FileName() const { return mMovieName + ".swf"; }
  std::string recordingWrapperFileName() const { return mMovieName + ".html"; }
  // "<name>_<hhmmss now>_SysInfo.nfo" in the session's folder.
  hx::io::Path sysinfoFile() const;
  hx::io::Path indexFile() const;
  hx::io::Path embeddedPlayer() const { return hx::io::Path(mPlayerPath, true); }

  static std::string createSessionLogName(const SmartPtr<Session>& session);
  static std::string startTime2directory(const SmartPtr<Session>& session);
  // The ID with every character outside [A-Za-z0-9_-] replaced by "_".
  static std::string fileNameSafe(const std::string& id);

private:
  // The session log name, or it with "_1", "_2", ... when a movie of that
  // name is already in the folder.
  void createAndSetUniqueMovieName();

  hx::io::Path mLogDirectory;
  std::string mSessionLogName;
  std::string mPlayerPath;
  std::string mMovieName;
};

}  // namespace application::dm
