#include "threading/ProcessOptions.h"

#include "log/FullLog.h"
#include "threading/SessionQueries.h"
#include "StringUtils.h"
#include "io/Path.h"
#include "unix/BasicService.h"

#include <unistd.h>
#include <utility>

namespace hx::threading {
namespace {
std::string fileName(const std::string& path) { return hx::io::Path(path, true).GetFile(); }

constexpr bool kInheritEnvironment = true;
constexpr std::size_t kCommandLineBuffer = 20480;
constexpr std::size_t kShortCommandLineBuffer = 1024;
constexpr std::size_t kEnvironmentBuffer = 16384;
constexpr std::size_t kMaxEnvironmentEntries = 512;
constexpr std::size_t kMaxArguments = 128;

// Placeholder users become the user (and domain) of the session they stand for.
void resolveUsers(std::string& userA, std::string& domainA, std::string& userB, std::string& domainB)
{
  std::string user;
  std::string domain;
  if (getUserAndDomainFromSession(CurrentSessionId, user, domain) == NoError) {
    for (auto [u, d] : {std::pair{&userA, &domainA}, std::pair{&userB, &domainB}}) {
      if (*u == cLOGON_USER) {
        *u = user;
        *d = domain;
      }
      if (*u == cSYSTEM) *d = domain;
    }
  }
  user.clear();
  domain.clear();
  if (getUserAndDomainFromSession(ActiveConsoleSessionId, user, domain) == NoError) {
    for (auto [u, d] : {std::pair{&userA, &domainA}, std::pair{&userB, &domainB}}) {
      if (*u == cCONSOLE_LOGON_USER) {
        *u = user;
        *d = domain;
      }
    }
  }
}

int resolveSession(LOGON_SESSION_ID session)
{
  if (session == CurrentSessionId) return getSession(static_cast<long>(::getpid()));
  if (session == ActiveConsoleSessionId) return getConsoleSession();
  return session;
}

// One criterion: applies when both sides are set; a difference fails with `mismatch`.
bool compareSet(const std::string& a, const std::string& b, ErrorID mismatch, ErrorID& result, int& count)
{
  if (a.empty() || b.empty()) return true;
  if (a != b) {
    result = mismatch;
    return false;
  }
  ++count;
  return true;
}
}  // namespace

ProcessOptions::ProcessOptions(const std::string& executable, const std::string& commandLine,
                               APPLICATION_CREATION_FLAGS flags, LOGON_SESSION_ID session,
                               const std::string& desktop, const std::string& workingDir, const std::string& user,
                               const std::string& domain, const std::string& password,
                               VISTA_ELEVATION_TYPE elevation, unsigned int matchValue1, unsigned int matchValue2,
                               unsigned int matchValue3)
    : SpawnOptions(kInheritEnvironment, kCommandLineBuffer, kEnvironmentBuffer, kMaxEnvironmentEntries, kMaxArguments)
{
  configure(executable, commandLine, flags, session, desktop, workingDir, user, domain, password, elevation,
            matchValue1, matchValue2, matchValue3);
}

ProcessOptions::ProcessOptions(long)
    : SpawnOptions(kInheritEnvironment, kShortCommandLineBuffer, kEnvironmentBuffer, kMaxEnvironmentEntries,
                   kMaxArguments),
      mConsoleSession(SessionId0),
      mElevationType(ElevationTypeDefault),
      mApplicationFlags(CreationFlagsDefault)
{
  HX_LOG(LogError) << "TODO: needs implementation ... ";
  fillSuperOptions();
}

ProcessOptions::ProcessOptions(const ProcessOptions& other)
    : SpawnOptions(kInheritEnvironment, kCommandLineBuffer, kEnvironmentBuffer, kMaxEnvironmentEntries, kMaxArguments)
{
  copyFields(other);
  fillSuperOptions();
}

ProcessOptions& ProcessOptions::operator=(const ProcessOptions& other)
{
  if (this != &other) {
    copyFields(other);
    fillSuperOptions();
  }
  return *this;
}

ProcessOptions::~ProcessOptions() = default;

void ProcessOptions::copyFields(const ProcessOptions& other)
{
  mConsoleSession = other.mConsoleSession;
  mExecutable = other.mExecutable;
  mCommandLine = other.mCommandLine;
  mDesktop = other.mDesktop;
  mWorkingDir = other.mWorkingDir;
  mUser = other.mUser;
  mDomain = other.mDomain;
  mPassword = other.mPassword;
  mMatchValue1 = other.mMatchValue1;
  mMatchValue2 = other.mMatchValue2;
  mMatchValue3 = other.mMatchValue3;
  mElevationType = other.mElevationType;
  mApplicationFlags = other.mApplicationFlags;
  mArguments = other.mArguments;
}

void ProcessOptions::configure(const std::string& executable, const std::string& commandLine,
                               APPLICATION_CREATION_FLAGS flags, LOGON_SESSION_ID session,
                               const std::string& desktop, const std::string& workingDir, const std::string& user,
                               const std::string& domain, const std::string& password,
                               VISTA_ELEVATION_TYPE elevation, unsigned int matchValue1, unsigned int matchValue2,
                               unsigned int matchValue3)
{
  mExecutable = hx::basic_service::expandEnvironmentStrings(executable);
  mCommandLine = commandLine;
  if (!mExecutable.empty()) mCommandLine = fileName(mExecutable) + " " + mCommandLine;
  mConsoleSession = session;
  mDesktop = desktop;
  mWorkingDir = workingDir;
  mUser = user;
  mDomain = domain;
  mPassword = password;
  mElevationType = elevation;
  mMatchValue1 = matchValue1;
  mMatchValue2 = matchValue2;
  mMatchValue3 = matchValue3;
  mApplicationFlags = flags;
  mArguments.clear();
  mExecutable = std::removeQuotationMarks(mExecutable);
  fillSuperOptions();
}

void ProcessOptions::setArguments(std::vector<std::string> arguments)
{
  mArguments = std::move(arguments);
  std::string text;
  for (std::size_t i = 0; i < mArguments.size(); ++i) {
    if (i) text += ' ';
    text += mArguments[i];
  }
  if (!mArguments.empty()) mCommandLine = text;
  fillSuperOptions();
}

void ProcessOptions::fillSuperOptions()
{
  if (!mArguments.empty())
    setArgumentVector(mArguments);
  else
    setCommandLine({std::addQuotationMarks(mExecutable), mCommandLine});
  setProcessName(mExecutable);
  // Always handed on, so that an assignment without a folder does not keep an earlier one.
  setWorkingDirectory(mWorkingDir);
}

ErrorID ProcessOptions::equals(const ProcessOptions& other) const
{
  std::string userA = mUser;
  std::string domainA = mDomain;
  std::string userB = other.mUser;
  std::string domainB = other.mDomain;
  resolveUsers(userA, domainA, userB, domainB);

  ErrorID result = NoError;
  int count = 0;
  if (!compareSet(userA, userB, hx_DoesNotMatch, result, count)) return result;
  if (!compareSet(domainA, domainB, hx_DoesNotMatch, result, count)) return result;
  if (!compareSet(mPassword, other.mPassword, sl_WrongProxyCredentials, result, count)) return result;

  const int sessionA = resolveSession(mConsoleSession);
  const int sessionB = resolveSession(other.mConsoleSession);
  if (sessionA >= 0 && sessionB >= 0) {
    if (sessionA != sessionB) return sl_WrongID;
    ++count;
  }
  if (mElevationType != ElevationTypeDefault && other.mElevationType != ElevationTypeDefault) {
    if (mElevationType != other.mElevationType) return hx_DoesNotMatch;
    ++count;
  }
  if (!mExecutable.empty() && !other.mExecutable.empty()) {
    if (fileName(mExecutable) != fileName(other.mExecutable)) return hx_DoesNotMatch;
    ++count;
  }
  for (auto [mine, theirs] : {std::pair{mMatchValue1, other.mMatchValue1}, std::pair{mMatchValue3, other.mMatchValue3},
                              std::pair{mMatchValue2, other.mMatchValue2}}) {
    if (mine == 0) continue;
    if (mine != theirs) return hx_DoesNotMatch;
    ++count;
  }
  return count == 0 ? hx_WrongParameter : NoError;
}

}  // namespace hx::threading
