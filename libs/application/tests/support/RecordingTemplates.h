#pragma once
// Start templates for the tests of the start-up: each writes down every step
// it is driven through (with the result it was given) in a process-wide
// journal and reports what the process-wide script says, through the
// queue as the default steps do. One class per start mode of the registry's
// table, so a test sees which template a start mode got.
#include "ErrorID.h"
#include "ProductEnums.h"
#include "startup/StartupModel.h"
#include "startup/StartupStrategies.h"
#include "startup/StartupTemplateBase.h"

#include <sstream>
#include <string>
#include <vector>

namespace application::testing {

struct TemplateScript {
  hx::ErrorID preInit = hx::NoError;
  hx::ErrorID init = hx::NoError;
  hx::ErrorID run = hx::NoError;
  hx::ErrorID exit = hx::NoError;
  // False: the exit step never reports.
  bool reportExit = true;
};

class RecordingTemplate : public controller::StartupTemplateBase {
public:
  // Lines "<template> <step> <result given>", and "<template> made".
  static std::vector<std::string>& journal()
  {
    static std::vector<std::string> lines;
    return lines;
  }
  static TemplateScript& script()
  {
    static TemplateScript current;
    return current;
  }
  // Called with each journal line as it is written (the probe program
  // prints them); null: none.
  static void (*&onNote())(const std::string&)
  {
    static void (*hook)(const std::string&) = nullptr;
    return hook;
  }
  // Called at the start of each step with its name, before the report.
  static void (*&onStep())(const std::string&, RecordingTemplate&)
  {
    static void (*hook)(const std::string&, RecordingTemplate&) = nullptr;
    return hook;
  }

  const std::string& name() const { return mName; }
  SmartPtr<controller::StartupModel> model() const { return mModel; }

  void onAppPreInit(hx::ErrorID result, SmartPtr<controller::StartupModel> model,
                    controller::OnResult onResult) override
  {
    mModel = model;
    note("preinit", result);
    StartupTemplateBase::onAppPreInit(script().preInit, model, onResult);
  }
  void onAppInit(hx::ErrorID result, controller::OnResult onResult) override
  {
    note("init", result);
    postResult(script().init, onResult);
  }
  void onAppRun(hx::ErrorID result, controller::OnResult onResult) override
  {
    note("run", result);
    // The run step passes the merged result on unless the script says more.
    postResult(script().run != hx::NoError ? script().run : result, onResult);
  }
  void onAppExit(hx::ErrorID result, controller::OnResult onResult) override
  {
    note("exit", result);
    if (script().reportExit) postResult(script().exit, onResult);
  }

protected:
  explicit RecordingTemplate(std::string name) : mName(std::move(name)) { write(mName + " made"); }

private:
  static void write(const std::string& line)
  {
    journal().push_back(line);
    if (onNote()) onNote()(line);
  }
  void note(const char* step, hx::ErrorID result)
  {
    std::ostringstream line;
    line << mName << " " << step << " " << static_cast<int>(result);
    write(line.str());
    if (onStep()) onStep()(step, *this);
  }

  std::string mName;
};

template <unsigned Mask>
class Recording : public RecordingTemplate {
public:
  static unsigned int implements() { return Mask; }
  static SmartPtr<controller::IStartupTemplate> create()
  {
    return SmartPtr<controller::IStartupTemplate>(new Recording());
  }

private:
  Recording() : RecordingTemplate(nameOf()) {}
  static std::string nameOf()
  {
    std::ostringstream name;
    name << static_cast<norvale::TiremStartMode>(Mask);
    return name.str();
  }
};

// The registry's table, AsClient as the fallback, as the program fills it.
inline void fillWithRecordingTemplates(controller::StartupStrategies& strategies)
{
  strategies.clear();
  strategies.add<Recording<norvale::AsClient>>();
  strategies.add<Recording<norvale::AsPsExec>>();
  strategies.add<Recording<norvale::AsRemoteHostConfigurator>>();
  strategies.add<Recording<norvale::AsServiceRestarter>>();
  strategies.setFallback(&Recording<norvale::AsClient>::create);
}

}  // namespace application::testing
