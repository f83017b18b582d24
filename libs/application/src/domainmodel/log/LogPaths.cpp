#include "domainmodel/log/LogPaths.h"

#include "domainmodel/session/Session.h"
#include "domainmodel/values/DateTime.h"

namespace application::dm {

LogPaths::LogPaths(const std::string& logsFolder, const SmartPtr<Session>& session)
    : mLogDirectory(logsFolder, false), mSessionLogName(createSessionLogName(session))
{
  mLogDirectory.AppendDir(mSessionLogName, false);
  std::string here = hx::io::Path::GetWorkingDirectory().GetCanonicalPath();
  if (here.empty() || here.back() != '/') here += '/';
  mPlayerPath = here + cPlayerFileName;
  createAndSetUniqueMovieName();
}

hx::ErrorID LogPaths::createLogDirectory() const { return mLogDirectory.CreatePath(); }

hx::io::Path LogPaths::logFile() const
{
  hx::io::Path file = mLogDirectory;
  file.AppendDir(mSessionLogName + ".xml", true);
  return file;
}

std::string LogPaths::relativeLogFilePath() const { return mSessionLogName + "\\" + mSessionLogName + ".xml"; }

hx::io::Path LogPaths::recordingFile() const
{
  hx::io::Path file = mLogDirectory;
  file.AppendDir(mSessionLogName, true);
  return file;
}

hx::io::Path LogPaths::sysinfoFile() const
{
  hx::io::Path file = mLogDirectory;
  file.AppendDir(mSessionLogName + "_" + DateTime::Current().toCompactTimeFormat(false) + "_SysInfo.nfo", true);
  return file;
}

hx::io::Path LogPaths::indexFile() const
{
  hx::io::Path file = mLogDirectory.GetParent();
  file.AppendDir(cIndexFileName, true);
  return file;
}

std::string LogPaths::createSessionLogName(const SmartPtr<Session>& session)
{
  return startTime2directory(session) + "_" + fileNameSafe(session->sessionNameIdentity().name());
}

std::string LogPaths::startTime2directory(const SmartPtr<Session>& session)
{
  // "yyyy-mm-ddThh:mm:ss" -> "yyyy-mm-dd-hhmmss", both local at the offset
  // of the creation moment.
  const DateTime created = session->creationTime();
  return created.toSessionLogFormat(false).substr(0, 10) + "-" + created.toCompactTimeFormat(false);
}

std::string LogPaths::fileNameSafe(const std::string& id)
{
  std::string safe = id;
  for (char& c : safe) {
    const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (!keep) c = '_';
  }
  return safe;
}

void LogPaths::createAndSetUniqueMovieName()
{
  std::string suffix;
  for (int counter = 1;; ++counter) {
    hx::io::Path movie = mLogDirectory;
    movie.AppendDir(mSessionLogName + suffix + ".swf", true);
    if (!hx::io::exist(movie.getPath())) break;
    suffix = "_" + std::to_string(counter);
  }
  mMovieName = mSessionLogName + suffix;
}

}  // namespace application::dm
