#pragma once
// hx::basic_service: the questions the program asks about the platform and the
// computer (operating-system family, user and host names, local address, name
// resolution, display texts of the start-up banner, version information) and
// the crash report. The same interface serves every platform; many members
// answer for other operating systems and give fixed answers here.
//
// The machine's answers come through hx::platform::systemCalls() (see
// unix/SystemCalls.h). All functions are safe from any thread and keep no
// state of their own.
#include "ErrorID.h"

#include <cstdio>
#include <list>
#include <string>

namespace hx::basic_service {

// --- Fixed answers on this platform -------------------------------------

bool IsWindows();                              // false
bool IsUnix();                                 // true
bool IsMacOsX();                               // true: the macOS edition's texts and branches
bool IsLinux();                                // false, for the same reason
bool IsWin95();                                // false
bool IsWinNT();                                // false
bool IsWinNT_4_0();                            // false
bool IsAtLeastWinNT_2000();                    // false
bool IsAtLeastWinNT_XP();                      // false
bool IsAtLeastWinNT_Vista();                   // false
bool IsRunningInWow64();                       // false
bool CannotSwitchDesktop();                    // false
bool IsVistaElevated();                        // true
bool IsRunningAsService();                     // false
bool IsRunningAsAdmin();                       // false
bool IsRunningAsRemoteSession(int session);    // false
bool IsSupportingTransparentWindows();         // false
bool IsSupportingAlphaTransparencyWindows();   // false
int GetStartSession();                         // 0
int GetCurrentInputSession();                  // 0
bool IsSessionActive(int session);             // true
bool IsCurrentSessionStartSession();           // true
bool isAeroEnabled();                          // false
void disableAero();                            // does nothing
void enableAero();                             // does nothing
std::string GetLocaleName();                   // "en-US"
std::string getDefaultBrowserDisplayString();  // "Mac Browser"
bool IsWindowVisible(unsigned window);         // true
void GetWindowText(unsigned window, std::string& text);  // text = "unknown"
ErrorID LogOffUser();                          // nothing done: sl_GeneralException
ErrorID LockSession();                         // nothing done: sl_GeneralException
void SwitchMonitorOff();                       // does nothing
void SwitchMonitorOn();                        // does nothing
std::string GetUniqueSystemIdentification();   // empty
std::string GetUniqueUserIdentification();     // empty
std::list<std::string> ExtractAuthenticodeCertificates(const std::string& fileName);             // empty
std::list<std::string> ExtractAuthenticodeCertificatesToTempFiles(const std::string& fileName);  // empty
// Neither touches the clipboard; both return false. The UTF-8 form also logs
// an error line saying it is not implemented.
bool LoadClipboardWithString(const std::string& text);
bool LoadClipboardWithUtf8String(const std::string& text);
// Returns the text unchanged.
std::string expandEnvironmentStrings(const std::string& text);

// Start of the foundation: installs the crash handler, which on this platform
// installs nothing (see InitCrashHandler).
void Init();
void InitCrashHandler();

// Not known on this platform: each writes an error line (the text alone,
// without source position) and returns 0.
int VersionMajor();
int VersionMinor();

// --- Answers of the machine ----------------------------------------------

// The login name of the process's real user; empty when the user has no
// entry in the password database.
std::string GetUserName();
// The computer's host name cut at its first ".", at most 255 characters;
// empty when it cannot be read.
std::string GetHostName();
// The first IPv4 address of the short host name in dotted decimal form; empty
// when the name is empty or cannot be resolved.
std::string GetLocalIPAddress();
// Resolves `name` with the system resolver and sets `address` to the first
// address found, as numeric text. On failure logs a "[ConnectionInfoLog]" line
// at LogProfile, returns false and leaves `address` unchanged.
bool ResolveDNSName(const std::string& name, std::string& address);
// The operating system and the first three numbers of its release, as the
// kernel names them ("Linux 6.1.0"), at most 255 characters; "Linux 0.0.0"
// when the kernel does not answer.
std::string getOSDisplayString();

// The program's version as four numbers: `productName` = "macOsX", a, b and c
// = 0 and d = the first decimal number of the own executable's module version
// (hx::io::getModuleVersion). Always true. The last argument is not used.
bool LoadVersionInformation(std::string& productName, int& a, int& b, int& c, int& d, unsigned module = 0);
// The same; the module name is not used.
bool LoadVersionInformationByName(std::string& productName, int& a, int& b, int& c, int& d,
                                  const std::string& moduleName);

// --- Crash report ----------------------------------------------------------
// Nothing registers these by itself; a program that wants crash reports
// registers ::signal_handler_callback for SIGSEGV and SIGBUS. The report holds
// the process id, the signal's name, the stack's symbol lines and the calling
// thread, and nothing else (no arguments, environment or memory contents).

// Writes the return addresses of the current stack as symbol lines and the
// calling thread to `out`.
void PrintBackTrace(FILE* out);
// Writes "Killed by signal <name>" to standard error, then the report to
// "$HOME/nrv_crash_info.txt"; when HOME is unset or that file cannot be
// created, to standard error. Then aborts the process; never returns.
[[noreturn]] void SignalHandler(const char* signalName);

}  // namespace hx::basic_service

// Signal handler for SIGSEGV and SIGBUS (the crash report); other signals are
// ignored. Outside any namespace so that it can be passed to signal().
void signal_handler_callback(int signalNumber);
