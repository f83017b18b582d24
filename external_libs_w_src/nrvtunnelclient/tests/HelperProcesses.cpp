#include "HelperProcesses.h"

#include "TestFolders.h"
#include "TunnelTestSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <fstream>
#include <regex>
#include <thread>

namespace tunneltest {

LocalService::LocalService(const nsvc::test::TestPki* pki)
{
  std::vector<std::string> words{NORVALE_SERVICE_EXE, "--http-port", "0"};
  if (pki) {
    words.insert(words.end(), {"--cert", pki->certificateFile, "--key", pki->privateKeyFile, "--https-port", "0"});
  }
  child_ = std::make_unique<ChildProcess>(words);
  const std::regex line("^(https?) 127\\.0\\.0\\.1:([0-9]+)$");
  for (const std::string& text : child_->lines(ChildProcess::Output, pki ? 2 : 1)) {
    std::smatch m;
    if (!std::regex_match(text, m, line))
      continue;
    (m[1] == "http" ? httpPort_ : httpsPort_) = std::stoi(m[2]);
  }
  EXPECT_NE(httpPort_, 0) << "norvale-service did not start: " << child_->text(ChildProcess::Errors);
  if (pki) {
    EXPECT_NE(httpsPort_, 0) << "norvale-service did not serve HTTPS";
  }
}

bool TinyProxy::available()
{
  return ::access(cProgram, X_OK) == 0;
}

TinyProxy::TinyProxy(const std::string& user, const std::string& password)
{
  port_ = closedLoopbackPort();
  const std::string folder = norvale::testing::testFolder();
  const std::string config = folder + "/tinyproxy.conf";
  logFile_ = folder + "/tinyproxy.log";
  std::ofstream(config) << "Port " << port_ << "\n"
                        << "Listen 127.0.0.1\n"
                        << "Timeout 30\n"
                        << "MaxClients 20\n"
                        << "BasicAuth " << user << " " << password << "\n"
                        << "LogFile \"" << logFile_ << "\"\n"
                        << "LogLevel Info\n";
  child_ = std::make_unique<ChildProcess>(std::vector<std::string>{cProgram, "-d", "-c", config});
  // Up once it accepts connections.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (connectLoopback(port_).get() < 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ADD_FAILURE() << "tinyproxy did not come up on port " << port_;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

std::string TinyProxy::logText() const
{
  std::ifstream in(logFile_);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> tunnelClientCommand(const std::vector<std::string>& options)
{
  std::vector<std::string> words{TUNNELCLIENT_EXE};
  words.insert(words.end(), options.begin(), options.end());
  return words;
}

int waitForListening(ChildProcess& tunnel)
{
  std::vector<std::string> groups;
  if (!tunnel.waitForLine(ChildProcess::Errors, std::regex("Listening on 127\\.0\\.0\\.1 ([0-9]+)$"), &groups))
    return 0;
  return std::stoi(groups[1]);
}

int waitForListeningInLog(const std::string& logFile)
{
  const std::string mark = "Listening on 127.0.0.1 ";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    std::ifstream in(logFile);
    const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto at = log.find(mark);
    if (at != std::string::npos)
      return std::atoi(log.c_str() + at + mark.size());
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return 0;
}

}  // namespace tunneltest
