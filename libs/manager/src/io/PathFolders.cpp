// The well-known folders, the root list and the temporary names of
// hx::io::Path.
#include "io/Path.h"

#include "RandomPattern.h"
#include "io/TemporaryName.h"
#include "io/unix/Folders.h"
#include "io/unix/ModuleSource.h"
#include "unix/BasicService.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <pthread.h>
#include <sstream>
#include <unistd.h>

namespace hx::io {

std::string Path::mUserDirectory;
std::string Path::mApplicationStorageDirectory;
std::string Path::mLocalApplicationStorageDirectory;
std::string Path::mDocumentsDirectory;
std::string Path::mDesktopDirectory;
std::string Path::mTempDirectory;
std::string Path::mInternetCacheDirectory;
std::string Path::mCommonApplicationStorageDirectory;
std::string Path::mApplicationDirectory;
std::string Path::mProcessPathWithName;
std::string Path::mCommandLine;
std::string Path::mRecentDocumentsDirectory;
std::string Path::mCommandLineArgs;
std::string Path::mLogFileName;

namespace {

// The folder of temporary names; the platform's answer until Init ran, so
// that no temporary name lands in the working directory.
std::string temporaryFolder()
{
  return Path::mTempDirectory.empty() ? platform::temporaryFolder() : Path::mTempDirectory;
}

std::string newTemporaryName()
{
  return temporaryFolder() + std::createUID(kTemporaryNamePattern) + ".tmp";
}

// The log is not there yet when the folders are filled, so this goes to
// standard output in the form of a log line.
void printStartupLine(const char* file, int line, const std::string& text)
{
  std::ostringstream out;
  out << file << "(" << line << "): P-T: $" << std::hex << static_cast<long>(getpid()) << "-$"
      << reinterpret_cast<const void*>(pthread_self()) << std::dec << " : " << text << "\n";
  std::fputs(out.str().c_str(), stdout);
  std::fflush(stdout);
}

// The process's own argument vector, each argument preceded by one blank.
std::string ownArguments()
{
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  const std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string line;
  size_t begin = 0;
  while (begin < raw.size()) {
    size_t end = raw.find('\0', begin);
    if (end == std::string::npos) end = raw.size();
    line += ' ';
    line.append(raw, begin, end - begin);
    begin = end + 1;
  }
  return line;
}

}  // namespace

bool isTemporaryFileName(const std::string& path)
{
  const Path file(path, true);
  const std::string name = file.GetFile();
  const std::string pattern = kTemporaryNamePattern;
  if (name.size() != pattern.size() + 4 || name.compare(pattern.size(), 4, ".tmp") != 0) return false;
  for (size_t i = 0; i < pattern.size(); ++i)
    if (pattern[i] != '~' && name[i] != pattern[i]) return false;
  return Path(file.GetDirectory(), false).GetCanonicalPath() == Path(temporaryFolder(), false).GetCanonicalPath();
}

void Path::Init()
{
  const std::string home = platform::homeFolder();
  if (!home.empty()) {
    mUserDirectory = home + "/";
  } else {
    printStartupLine(__FILE__, __LINE__, "Could not figure out home directory, using /tmp");
    mUserDirectory = "/tmp/";
  }
  mApplicationStorageDirectory = mUserDirectory;
  mLocalApplicationStorageDirectory = mUserDirectory;
  mDocumentsDirectory = mUserDirectory;
  mDesktopDirectory = mUserDirectory + "Desktop/";
  mTempDirectory = platform::temporaryFolder();
  mInternetCacheDirectory = mTempDirectory;
  mCommonApplicationStorageDirectory = platform::resolveFolder("/Users/Shared/");
  mCommandLine = getCommandLine();
  mApplicationDirectory = getApplicationDirectory();
  mProcessPathWithName = getProcessPathWithName();
}

void Path::Exit() {}

ErrorID Path::ListRootDirectories(std::list<std::string>& roots)
{
  roots.push_back("/");
  return NoError;
}

std::string Path::GetTemporaryFileName()
{
  return newTemporaryName();
}

bool Path::GetTemporaryFileName(std::string& name)
{
  name = newTemporaryName();
  return true;
}

std::string Path::GetTemporaryPathName()
{
  return newTemporaryName() + "/";
}

void Path::setLogFileName(const std::string& name)
{
  mLogFileName = Path(name, true).GetCanonicalPath();
}

std::string getApplicationDirectory()
{
  const std::string path = getProcessPathWithName();
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string getProcessPathWithName()
{
  return platform::moduleSource().executablePath();
}

std::string getCommandLine()
{
  if (!QCoreApplication::instance()) return ownArguments();
  std::string line;
  for (const QString& argument : QCoreApplication::arguments()) {
    line += ' ';
    line += argument.toUtf8().toStdString();
  }
  return line;
}

std::string expandEnvironmentStrings(const std::string& text)
{
  return basic_service::expandEnvironmentStrings(text);
}

}  // namespace hx::io
