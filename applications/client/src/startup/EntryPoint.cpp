#include "startup/EntryPoint.h"

#include "debug/ControlFlowComment.h"
#include "delegate/Signal.h"
#include "io/Path.h"
#include "log/FullLog.h"
#include "private/TiremApplication.h"
#include "startup/ApplicationStartupController.h"
#include "startup/PasswordOptions.h"
#include "startup/StartupModel.h"
#include "startup/TiremStartModeConfig.h"

#include <iostream>
#include <sstream>

namespace client {

namespace {

constexpr const char* cApplicationName = "norvale client";

// The controller lives until the process ends (with the model it holds);
// kept here rather than forgotten.
application::controller::ApplicationStartupController* gController = nullptr;

bool countsAsNoError(hx::ErrorID result)
{
  switch (result) {
    case hx::NoError:
    case hx::hx_UserCanceldAction:
    case hx::hx_Quit:
    case hx::hx_AccountRestriction:
    case hx::hx_ApplicationAlreadyRunning:
      return true;
    default:
      return false;
  }
}

}  // namespace

std::string joinArguments(int argc, const char* const argv[])
{
  std::string text;
  for (int i = 1; i < argc; ++i) {
    text += argv[i];
    text += ' ';
  }
  return text;
}

std::string translateResultIntoMessage(hx::ErrorID result, bool* error)
{
  std::ostringstream message;
  message << "Unexpected error in client.exe (" << result << ")";
  if (error) *error = !countsAsNoError(result);
  return message.str();
}

void onAppResult(hx::ErrorID result)
{
  if (result == hx::NoError) return;
  HX_LOG(hx::LogError) << "got an error (" << result << ") , leave application ... ";
  bool error = false;
  const std::string message = translateResultIntoMessage(result, &error);
  if (error) std::cout << "Error: " << message << std::endl;
  if (hx::TiremApplication* app = hx::TiremApplication::GetSingletonPtr()) app->exit(result);
}

int clientMain(int argc, char* argv[])
{
  const std::string commandLine = joinArguments(argc, argv);
  hx::debug::setControlFlowComment(cCommandLineCommentSlot, application::controller::leaveOutPasswordValues(commandLine));
  // The argument text the start's log entry shows (without the passwords).
  hx::io::Path::mCommandLineArgs = commandLine;

  hx::TiremApplication* app = hx::TiremApplication::GetDynamicSingletonPtr(std::string(cApplicationName));

  SmartPtr<application::controller::StartupModel> model(
      new application::controller::StartupModel(commandLine, tirem::TiremStartModeConfig::cNoStartMode));
  auto* controller = new application::controller::ApplicationStartupController();
  gController = controller;
  const application::controller::OnResult onResult = hx::delegate::bind(&onAppResult);
  controller->start(model, onResult);

  const hx::ErrorID result = app->exec();
  bool error = false;
  translateResultIntoMessage(result, &error);
  controller->stop(error ? result : hx::NoError);

  hx::TiremApplication::ReleaseSingleton();
  model.reset();
  return error ? 1 : 0;
}

}  // namespace client
