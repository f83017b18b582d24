#include "RunTool.h"

#include "ChildProcess.h"

#include <unistd.h>

#include <cstdlib>
#include <sstream>

namespace nsvc::test {

namespace {
// The program as the shell would find it on PATH.
std::string located(const std::string& name)
{
  if (name.find('/') != std::string::npos)
    return name;
  const char* path = std::getenv("PATH");
  std::istringstream folders(path ? path : "/usr/bin:/bin");
  std::string folder;
  while (std::getline(folders, folder, ':'))
    if (!folder.empty() && ::access((folder + "/" + name).c_str(), X_OK) == 0)
      return folder + "/" + name;
  return name;
}
}  // namespace

ToolResult runTool(const std::vector<std::string>& words, std::chrono::milliseconds timeout)
{
  std::vector<std::string> command = words;
  if (!command.empty())
    command[0] = located(command[0]);
  ChildProcess child(command);
  child.closeInput();
  ToolResult result;
  result.exitCode = ChildProcess::exitCode(child.wait(timeout));
  result.output = child.text(ChildProcess::Output);
  result.errors = child.text(ChildProcess::Errors);
  return result;
}

}  // namespace nsvc::test
