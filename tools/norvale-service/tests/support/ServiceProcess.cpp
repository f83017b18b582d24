#include "ServiceProcess.h"

#include "TestLineClient.h"

#include <signal.h>

#include <regex>

namespace nsvc::test {

namespace {
std::vector<std::string> commandLine(const std::string& executable, const std::vector<std::string>& arguments)
{
  std::vector<std::string> words{executable};
  words.insert(words.end(), arguments.begin(), arguments.end());
  return words;
}
}  // namespace

ServiceProcess::ServiceProcess(const std::string& executable, const std::vector<std::string>& arguments)
  : child_(commandLine(executable, arguments))
{
  const std::regex listener("^([a-z0-9]+) 127\\.[0-9.]+:([0-9]+)$");
  std::vector<std::string> groups;
  while (!started() && child_.waitForLine(ChildProcess::Output, listener, &groups))
    ports_[groups[1]] = static_cast<std::uint16_t>(std::stoi(groups[2]));
}

ServiceProcess::~ServiceProcess()
{
  if (!stopped_)
    stop();
}

std::uint16_t ServiceProcess::port(const std::string& listener) const
{
  const auto it = ports_.find(listener);
  return it == ports_.end() ? 0 : it->second;
}

std::string ServiceProcess::command(const std::string& line)
{
  if (!control_ || !control_->connected())
    control_ = std::make_unique<TestLineClient>(port("control"));
  return control_->ask(line);
}

int ServiceProcess::stop()
{
  stopped_ = true;
  control_.reset();
  child_.signal(SIGTERM);
  return ChildProcess::exitCode(child_.wait());
}

}  // namespace nsvc::test
