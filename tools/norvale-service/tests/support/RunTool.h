#pragma once
// Runs a command-line tool of the system (curl, openssl, zip, python3) for
// a test and waits for it, bounded: its exit code and what it printed.
#include <chrono>
#include <string>
#include <vector>

namespace nsvc::test {

struct ToolResult {
  int exitCode = -1;  // -1: it did not exit normally
  std::string output;
  std::string errors;
};

ToolResult runTool(const std::vector<std::string>& words,
                   std::chrono::milliseconds timeout = std::chrono::seconds(30));

}  // namespace nsvc::test
