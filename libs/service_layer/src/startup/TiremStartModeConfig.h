#pragma once
// tirem::TiremStartModeConfig: the part of the command line that decides how
// this process runs (start mode, start privilege, usage mode, product
// identity, update information, Flash paths, console and logging options),
// read from a parser, together with every other option given, and rendered
// back as command-line text for a child instance of the program.
//
// The run-as options text carries the options of a process to run as the
// second value of "StartMode" for the start mode AsRunAs: the options
// record's URP XML with its double quotes turned into backspaces, scrambled
// and put in double quotes. It never holds the password: the scrambling's
// seed travels with the text, so any local user who can see the command
// line could read it, and nothing on this platform needs it.
//
// No lock: a configuration is filled by one init and read afterwards on one
// thread. The parser serialises access to itself.
#include "ProductEnums.h"
#include "command_line/CommandList.h"
#include "delegate/Obj.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace hx {
class commandLineInterface;
namespace threading {
class ProcessOptions;
}
}  // namespace hx

namespace tirem {

class TiremStartModeConfig : public hx::smart_ptr::Obj {
public:
  // Bits of parts left out of the rendered command line; 0 leaves out nothing.
  enum CommandLineSegments : int {
    ExcludeFlashPaths = 2,
    ExcludeStartPrivilege = 4,
    ExcludePassedOptions = 8,
    ExcludeBuiltInCommands = 16,
  };
  // No start mode: a value outside the named modes.
  static constexpr norvale::TiremStartMode cNoStartMode = static_cast<norvale::TiremStartMode>(0x800000);

  TiremStartModeConfig();
  ~TiremStartModeConfig() override;
  TiremStartModeConfig(const TiremStartModeConfig&) = delete;
  TiremStartModeConfig& operator=(const TiremStartModeConfig&) = delete;

  // Registers the configuration's options with the parser (and the log's),
  // unless "StartMode", "updateInfo", "ProductID", "enableLog" and
  // "showConsole" are all registered already. Touches no member.
  static void initCommandLine(hx::commandLineInterface& parser);
  // Registers the options and reads the configuration from the parser; a
  // mode other than cNoStartMode replaces the start mode read. A value that
  // does not fit an option is reported by the parser, and the option then
  // counts as not given.
  void init(hx::commandLineInterface& parser, norvale::TiremStartMode mode);
  // The same on the process-wide command line; nothing is read while it has
  // no content.
  void init(norvale::TiremStartMode mode);
  // Start mode AsRunAs with a copy of the options; nothing else changes.
  void init(const hx::threading::ProcessOptions& options);
  // Copies the options into the process options; the start mode stays.
  void copyProcessOptions(const hx::threading::ProcessOptions& options);
  // The process options, made on first use with the defaults (flags 1, the
  // current session, desktop "WinSta0\Default", elevation 1, all else empty
  // or 0). The configuration keeps them.
  hx::threading::ProcessOptions& getProcessOptions();

  // Reads a run-as options text into the process options (made first if
  // absent). A text that cannot be unscrambled or read leaves the default
  // options, and a warning says so.
  void initProcessOptions(const std::string& text);
  // The run-as options text of the process options (the defaults while
  // there are none), with the password left empty.
  std::string processOptionsAsBase64String() const;

  // STARTED_BY_USER_LEVELD_AS_NON_INTERACTIVE for an elevated service on
  // Windows Vista or later; STARTED_BY_USER_AS_INTERACTIVE otherwise, so
  // always on this platform.
  static norvale::PrivilegeOfProcess currentPrivileges();
  // Company name, ".", product name.
  std::string getApplicationName() const;

  // The configuration as command-line text, without the parts named by
  // `segments` and without the passed-on options named in `excluded`. A
  // double quote inside a company name, product name, update location or
  // Flash path is left out (and logged): the values are rendered between
  // double quotes, which the parser cannot escape.
  std::string getAsCmdLine_Excluding(int segments, const std::vector<std::string>& excluded) const;
  std::string getAsCmdLine() const;

  norvale::TiremStartMode mStartMode = cNoStartMode;
  // 0 "STANDARD", 1 "USB".
  std::int32_t mUsageMode = 0;
  // The logging options as command-line text (each beginning with a blank).
  std::string mLogArguments;
  std::string mUpdateInfo;
  std::string mCompanyName;
  std::string mProductName;
  std::string mFlashMovie;
  std::string mFlashPlayer;
  // Not 0: a console window is wanted.
  std::int32_t mConsole = 0;
  norvale::PrivilegeOfProcess mStartPrivilege = norvale::UNDEFINED_PRIVILEGE_MODE;
  // Every option given, in order, less those rendered by the pieces above.
  hx::CommandList mPassedOptions;

private:
  std::unique_ptr<hx::threading::ProcessOptions> mProcessOptions;
};

// The options record's URP XML of the options, with the password left empty
// and every double quote replaced by a backspace (0x08), so that the text
// can stand between double quotes on a command line.
std::string processOptionsAsString(const hx::threading::ProcessOptions& options);

}  // namespace tirem
