// The control listener's reader of command lines.
#include "control/ControlCommand.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  std::string error;
  const auto command = nsvc::control::readCommand(std::string_view(reinterpret_cast<const char*>(data), size), &error);
  if (!command && error.empty())
    __builtin_trap();  // every refusal says why
  if (command && command->name.empty())
    __builtin_trap();
  return 0;
}
