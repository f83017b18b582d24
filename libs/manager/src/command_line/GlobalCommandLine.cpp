// The process-wide hx::commandLineInterface.
#include "command_line/commandLineInterface.h"

#include <atomic>

namespace hx {
namespace {

// Set once the process-wide parser has been given content; never cleared.
std::atomic<bool> wasInitialized{false};

}  // namespace

commandLineInterface* commandLineInterface::globalInstancePtr(commandLineInterface* other, const char* text,
                                                              int argc, const char* const* argv)
{
  // Made once, also against concurrent first calls; destroyed at exit.
  static commandLineInterface globalCommandLine(std::vector<std::string>{}, nullptr, true);
  if (other) {
    globalCommandLine = *other;
    wasInitialized = true;
  }
  if (text) {
    globalCommandLine.init(text);
    wasInitialized = true;
  }
  if (argc != 0 && argv) {
    globalCommandLine.init(argc, argv);
    wasInitialized = true;
    return &globalCommandLine;
  }
  return wasInitialized ? &globalCommandLine : nullptr;
}

commandLineInterface* commandLineInterface::globalInstance(const char* text, int argc, const char* const* argv)
{
  return globalInstancePtr(nullptr, text, argc, argv);
}

commandLineInterface* commandLineInterface::globalInstance(commandLineInterface& other)
{
  return globalInstancePtr(&other, nullptr, 0, nullptr);
}

}  // namespace hx
