#pragma once
// The norvale-service executable started for a test (or `make run`) the
// way later tests start it: every listener on a free port (unless the
// arguments set one), the listener lines read, scripted through its control
// listener, stopped with SIGTERM. The destructor stops a service still
// running, so a failed test leaves none behind.
#include "ChildProcess.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace nsvc::test {

class ServiceProcess {
public:
  // Starts `executable` with `arguments` added and reads its listener lines
  // (up to the "control" line, which it needs). started() tells whether
  // they all came.
  ServiceProcess(const std::string& executable, const std::vector<std::string>& arguments = {});
  ~ServiceProcess();
  ServiceProcess(const ServiceProcess&) = delete;
  ServiceProcess& operator=(const ServiceProcess&) = delete;

  bool started() const { return ports_.contains("control"); }
  // The port of a listener ("rpc", "web", "socks5", "control", "http",
  // "https"); 0 when it does not run.
  std::uint16_t port(const std::string& listener) const;
  // One control command and its answer line ("" when none came).
  std::string command(const std::string& line);
  // SIGTERM, then the exit code (-1 when it did not exit normally).
  int stop();
  ChildProcess& process() { return child_; }

private:
  ChildProcess child_;
  std::map<std::string, std::uint16_t> ports_;
  std::unique_ptr<class TestLineClient> control_;
  bool stopped_ = false;
};

}  // namespace nsvc::test
