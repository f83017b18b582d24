#pragma once
// application::controller::StartupModel: what the program knows about how it
// was started: the parsed command line, the start mode its creator asked
// for, the start-mode configuration read from the command line, the texts of
// the product description and the start template chosen for the start mode.
//
// The entry point makes it; the start-up controller makes its command line
// the process-wide one, and the controller and the templates read it. The
// configuration and the template are made on first use (lazyInit), once the
// foundation has started; after that they never change.
//
// Main thread only; no lock. Shared through SmartPtr and kept until the
// process ends. The process-wide command line is a copy of the model's, so
// the model's own goes with the model.
#include "ProductEnums.h"
#include "delegate/CallBack.h"
#include "delegate/Obj.h"
#include "delegate/Signal.h"
#include "delegate/SmartPtr.h"

#include <memory>
#include <string>

namespace hx {
class commandLineInterface;
}
namespace tirem {
class TiremStartModeConfig;
}

namespace application::controller {

class IStartupTemplate;

class StartupModel : public hx::smart_ptr::Obj, public hx::delegate::CallBack {
public:
  // The command line parsed when the given text is empty: the options then
  // come from the options file "CommandLine.txt" in the working folder.
  static constexpr const char* cDefaultCommandLine = " -I CommandLine.txt";

  // Parses `commandLine` (see getDefaultCommandLine) and keeps `startMode`;
  // TiremStartModeConfig::cNoStartMode takes the mode from the command line.
  StartupModel(const std::string& commandLine, norvale::TiremStartMode startMode);
  ~StartupModel() override;
  StartupModel(const StartupModel&) = delete;
  StartupModel& operator=(const StartupModel&) = delete;

  void init(const std::string& commandLine, norvale::TiremStartMode startMode);
  // The text without blanks at both ends; cDefaultCommandLine when nothing
  // is left (also for a null text).
  static std::string getDefaultCommandLine(const char* text);

  // Makes the configuration (emitting the change signal), copies the product
  // texts (emitting it again) and chooses the template, unless that was done
  // already.
  void lazyInit();
  // True when the configured start mode shares a bit with `mask`.
  bool runAs(unsigned int mask) const;

  hx::commandLineInterface& commandLine() const { return *mCommandLine; }
  norvale::TiremStartMode requestedStartMode() const { return mStartMode; }
  // Both after lazyInit; the template may be empty when the registry names
  // no fallback.
  SmartPtr<tirem::TiremStartModeConfig> config();
  SmartPtr<IStartupTemplate> startupTemplate();
  // Emitted when the configuration and when the product texts were set.
  hx::delegate::signal0<>& changed() { return mChanged; }

  // The product description's texts, in its order.
  std::string mApplicationName;
  std::string mOs;
  std::string mFlavour;
  std::string mDemand;
  std::string mUpdateInfo;

private:
  SmartPtr<tirem::TiremStartModeConfig> mConfig;
  std::unique_ptr<hx::commandLineInterface> mCommandLine;
  SmartPtr<IStartupTemplate> mStartupTemplate;
  hx::delegate::signal0<> mChanged;
  norvale::TiremStartMode mStartMode;
};

}  // namespace application::controller
