// start_mode_probe: the client's entry point (client::clientMain) over the
// client's real start templates, for the tests of the helper start modes.
// It is the client program and nothing more, except for what the tests set through the
// environment before the entry point runs:
//   START_MODE_PROBE_WAITS     "online=N,search=N,computer=N,echo=N" (any
//                              part, milliseconds): the remote-host
//                              configurator's wait limits
//   START_MODE_PROBE_WATCHRUN  the folder of the supervisor of the build tree
//   START_MODE_PROBE_SSH       the ssh program the server connection starts
#include "startup/EntryPoint.h"

#include "startup/Templates/AsRemoteHostConfigurator.h"
#include "threading/ManagedProcessBase.h"
#include "unix/SSHProcess.h"

#include <cstdlib>
#include <sstream>
#include <string>

namespace {

void shortenWaits()
{
  const char* text = std::getenv("START_MODE_PROBE_WAITS");
  auto& limits = application::controller::AsRemoteHostConfigurator::waitLimits();
  std::istringstream parts(text ? text : "");
  for (std::string part; std::getline(parts, part, ',');) {
    const std::size_t equals = part.find('=');
    if (equals == std::string::npos) continue;
    const std::string key = part.substr(0, equals);
    const auto value = static_cast<unsigned int>(std::strtoul(part.c_str() + equals + 1, nullptr, 10));
    if (key == "online") limits.online = value;
    if (key == "search") limits.search = value;
    if (key == "computer") limits.computer = value;
    if (key == "echo") limits.echo = value;
  }
}

}  // namespace

int main(int argc, char* argv[])
{
  shortenWaits();
  if (const char* folder = std::getenv("START_MODE_PROBE_WATCHRUN"))
    hx::threading::ManagedProcessBase::setWatchrunFolder(folder);
  if (const char* ssh = std::getenv("START_MODE_PROBE_SSH")) sl::SSHProcess::setExecutable(ssh);
  return client::clientMain(argc, argv);
}
