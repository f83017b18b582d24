#include "unix/BasicService.h"

#include "io/ModuleVersion.h"
#include "io/unix/ModuleSource.h"
#include "log/FullLog.h"
#include "unix/SystemCalls.h"

#include <algorithm>
#include <arpa/inet.h>
#include <climits>
#include <cstdio>
#include <netinet/in.h>

namespace hx::basic_service {
namespace {

// A log line of the text alone, without the source position.
void logBareLine(int level, const char* text)
{
  if (FullLog::isLevelEnabled(level))
    FullLog(level).stream() << text << '\n';
}

// The leading decimal digits of `text` from `pos` on (clamped to INT_MAX);
// `pos` moves past them. 0 when there are none.
int leadingNumber(const std::string& text, std::size_t& pos)
{
  long long value = 0;
  while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
    value = std::min<long long>(value * 10 + (text[pos] - '0'), INT_MAX);
    ++pos;
  }
  return static_cast<int>(value);
}

}  // namespace

bool IsWindows() { return false; }
bool IsUnix() { return true; }
bool IsMacOsX() { return true; }
bool IsLinux() { return false; }
bool IsWin95() { return false; }
bool IsWinNT() { return false; }
bool IsWinNT_4_0() { return false; }
bool IsAtLeastWinNT_2000() { return false; }
bool IsAtLeastWinNT_XP() { return false; }
bool IsAtLeastWinNT_Vista() { return false; }
bool IsRunningInWow64() { return false; }
bool CannotSwitchDesktop() { return false; }
bool IsVistaElevated() { return true; }
bool IsRunningAsService() { return false; }
bool IsRunningAsAdmin() { return false; }
bool IsRunningAsRemoteSession(int) { return false; }
bool IsSupportingTransparentWindows() { return false; }
bool IsSupportingAlphaTransparencyWindows() { return false; }
int GetStartSession() { return 0; }
int GetCurrentInputSession() { return 0; }
bool IsSessionActive(int) { return true; }
bool IsCurrentSessionStartSession() { return true; }
bool isAeroEnabled() { return false; }
void disableAero() {}
void enableAero() {}
std::string GetLocaleName() { return "en-US"; }
std::string getDefaultBrowserDisplayString() { return "Mac Browser"; }
bool IsWindowVisible(unsigned) { return true; }
void GetWindowText(unsigned, std::string& text) { text = "unknown"; }
ErrorID LogOffUser() { return sl_GeneralException; }
ErrorID LockSession() { return sl_GeneralException; }
void SwitchMonitorOff() {}
void SwitchMonitorOn() {}
std::string GetUniqueSystemIdentification() { return std::string(); }
std::string GetUniqueUserIdentification() { return std::string(); }
std::list<std::string> ExtractAuthenticodeCertificates(const std::string&) { return {}; }
std::list<std::string> ExtractAuthenticodeCertificatesToTempFiles(const std::string&) { return {}; }
bool LoadClipboardWithString(const std::string&) { return false; }

bool LoadClipboardWithUtf8String(const std::string&)
{
  HX_LOG(LogError) << "TODO: LoadClipbaordWithUtf8String, implement me!";
  return false;
}

std::string expandEnvironmentStrings(const std::string& text) { return text; }

void Init() { InitCrashHandler(); }

// Crash reports are wanted only by programs that ask for them; they register
// ::signal_handler_callback themselves.
void InitCrashHandler() {}

int VersionMajor()
{
  logBareLine(LogError, "VersionMajor not implemented on OSX");
  return 0;
}

int VersionMinor()
{
  logBareLine(LogError, "VersionMinor not implmeneted on OSX");
  return 0;
}

std::string GetUserName() { return platform::systemCalls().realUserName(); }

std::string GetHostName()
{
  std::string name = platform::systemCalls().hostName();
  const std::size_t dot = name.find('.');
  if (dot != std::string::npos)
    name.erase(dot);
  if (name.size() > 255)
    name.erase(255);
  return name;
}

std::string GetLocalIPAddress()
{
  const std::string name = GetHostName();
  if (name.empty())
    return std::string();
  platform::SystemCalls& calls = platform::systemCalls();
  addrinfo hints{};
  hints.ai_family = AF_INET;
  addrinfo* list = nullptr;
  if (calls.getAddressInfo(name.c_str(), &hints, &list) != 0)
    return std::string();
  std::string address;
  for (const addrinfo* entry = list; entry; entry = entry->ai_next) {
    if (entry->ai_family != AF_INET || !entry->ai_addr)
      continue;
    char text[INET_ADDRSTRLEN] = {};
    if (inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(entry->ai_addr)->sin_addr, text, sizeof text))
      address = text;
    break;
  }
  calls.freeAddressInfo(list);
  return address;
}

bool ResolveDNSName(const std::string& name, std::string& address)
{
  platform::SystemCalls& calls = platform::systemCalls();
  addrinfo* list = nullptr;
  const int resolveError = calls.getAddressInfo(name.c_str(), nullptr, &list);
  if (resolveError != 0) {
    HX_LOG(LogProfile) << "[ConnectionInfoLog] error resolving " << name << " err=" << resolveError;
    return false;
  }
  // Room for any numeric IPv6 address with a scope name.
  char text[64] = {};
  int reverseError = EAI_NONAME;
  if (list && list->ai_addr)
    reverseError = calls.getNameInfo(list->ai_addr, list->ai_addrlen, text, sizeof text, NI_NUMERICHOST);
  calls.freeAddressInfo(list);
  if (reverseError != 0) {
    HX_LOG(LogProfile) << "[ConnectionInfoLog] invalid adress " << name << " reverse error= " << reverseError;
    return false;
  }
  address = text;
  return true;
}

std::string getOSDisplayString()
{
  std::string system = "Linux";
  std::string release;
  platform::systemCalls().kernelVersion(system, release);
  int numbers[3] = {0, 0, 0};
  std::size_t pos = 0;
  for (int i = 0; i < 3; ++i) {
    numbers[i] = leadingNumber(release, pos);
    if (pos >= release.size() || release[pos] != '.')
      break;
    ++pos;
  }
  char text[256];
  std::snprintf(text, sizeof text, "%s %d.%d.%d", system.c_str(), numbers[0], numbers[1], numbers[2]);
  return text;
}

bool LoadVersionInformation(std::string& productName, int& a, int& b, int& c, int& d, unsigned)
{
  productName = "macOsX";
  a = b = c = 0;
  const std::string version = io::getModuleVersion(platform::moduleSource().executablePath());
  std::size_t pos = version.find_first_of("0123456789");
  d = pos == std::string::npos ? 0 : leadingNumber(version, pos);
  return true;
}

bool LoadVersionInformationByName(std::string& productName, int& a, int& b, int& c, int& d, const std::string&)
{
  return LoadVersionInformation(productName, a, b, c, d);
}

}  // namespace hx::basic_service
