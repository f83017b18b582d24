// startup_probe: the client's entry point (client::clientMain) over recording
// start templates instead of the real ones, for the entry point's tests and
// the start-up benchmark. The templates refill the registry in main, in the
// table's order, as the client's library fills it; each step they are
// driven through is printed as "<template> <step> <result given>".
//
// The environment tells the templates what to report:
//   STARTUP_PROBE_SCRIPT  "preinit=N,init=N,run=N,exit=N,noexit" (any part;
//                         numbers are result codes; noexit: the exit step
//                         never reports)
//   STARTUP_PROBE_WORDS   set: the pre-init step prints each word of the
//                         model's command line as "word <length> <text>"
// The pre-init step prints "diagnostic [<diagnostic copy>]". A run step that
// reports NoError leaves the program running until "quit" comes on
// standard input (then the event loop ends with hx_Quit, as the client's
// last state does) or a termination signal. The exit step prints whether the
// serialization library still runs, and after the entry point returned the
// probe prints "released <foundation> <serialization> <service layer>"
// (1: still initialised).
//
//   STARTUP_PROBE_QT_ONLY set: only makes a QApplication and quits (the
//                         benchmark's baseline), printing "qt only".
#include "startup/EntryPoint.h"
#include "QuitOnInput.h"

#include "command_line/commandLineInterface.h"
#include "debug/ControlFlowComment.h"
#include "lifetime/Serialization.h"
#include "lifetime/ServiceLayer.h"
#include "manager/Manager.h"
#include "private/TiremApplication.h"
#include "support/RecordingTemplates.h"

#include <QApplication>

#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>

#include <unistd.h>

namespace {

using application::testing::RecordingTemplate;
using application::testing::TemplateScript;

void print(const std::string& line)
{
  std::cout << line << std::endl;
}

TemplateScript scriptFromEnvironment()
{
  TemplateScript script;
  const char* text = std::getenv("STARTUP_PROBE_SCRIPT");
  std::istringstream parts(text ? text : "");
  for (std::string part; std::getline(parts, part, ',');) {
    const std::size_t equals = part.find('=');
    const std::string key = part.substr(0, equals);
    const auto value =
        equals == std::string::npos ? hx::NoError : static_cast<hx::ErrorID>(std::atoi(part.c_str() + equals + 1));
    if (key == "preinit") script.preInit = value;
    if (key == "init") script.init = value;
    if (key == "run") script.run = value;
    if (key == "exit") script.exit = value;
    if (key == "noexit") script.reportExit = false;
  }
  return script;
}

void onStep(const std::string& step, RecordingTemplate& recording)
{
  if (step == "preinit") {
    print(std::string("diagnostic [") + hx::debug::gControlFlowComment[client::cCommandLineCommentSlot] + "]");
    if (std::getenv("STARTUP_PROBE_WORDS"))
      for (const std::string& word : recording.model()->commandLine().getWords())
        print("word " + std::to_string(word.size()) + " " + word);
  }
  if (step == "run") client::probe::quitOnInput();
  if (step == "exit") print(std::string("exit sees serialization ") + (sl::IsSerializationInitialized() ? "1" : "0"));
}

// In main, after every static initialiser: the client's library fills the
// registry with the real templates before main, and the recording ones
// replace them here.
void useRecordingTemplates()
{
  application::testing::fillWithRecordingTemplates(application::controller::gStartupStrategies);
  RecordingTemplate::onNote() = &print;
  RecordingTemplate::onStep() = &onStep;
  RecordingTemplate::script() = scriptFromEnvironment();
}

}  // namespace

int main(int argc, char* argv[])
{
  if (std::getenv("STARTUP_PROBE_QT_ONLY")) {
    QApplication app(argc, argv);
    print("qt only");
    return 0;
  }
  useRecordingTemplates();
  const int status = client::clientMain(argc, argv);
  print(std::string("released ") + (hx::IsManagerInitialized() ? "1" : "0") + " " +
        (sl::IsSerializationInitialized() ? "1" : "0") + " " + (service::IsServiceLayerInitialized() ? "1" : "0"));
  return status;
}
