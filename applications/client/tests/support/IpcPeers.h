#pragma once
// The program's other instances as the hand-over meets them: the service
// layer's IPC test program (ipc_peer) as a server of one privilege, which
// answers the controller's two methods as told and logs every call, or as a
// client that calls them; both over the client world's settings names, so
// that the URL and token one publishes are the ones the other reads. Main
// thread of the child; the waits that need this process's IPC server keep
// its events running.
#pragma push_macro("emit")
#undef emit
#include "io/SettingsPersister.h"
#include "middleware/ipc/IpcNames.h"
#include "support/ConfigurationWorld.h"
#pragma pop_macro("emit")
// The service program's child process class, beside its ServiceProcess.
#include "support/ServiceProcess.h"

#include "support/StateMachineWorld.h"

#include <chrono>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace client::testing {

using IpcPeer = nsvc::test::ChildProcess;

inline std::vector<std::string> ipcPeerWords(std::vector<std::string> words)
{
  words.insert(words.begin(), IPC_PEER_EXE);
  for (const char* word : {"--names", application::testing::ConfigurationWorld::cOrganisation,
                           application::testing::ConfigurationWorld::cApplication})
    words.push_back(word);
  return words;
}

// What is published under the privilege's key; empty when nothing is.
inline std::string publishedUrl(norvale::PrivilegeOfProcess privilege)
{
  return SettingsPersister::readUserSettingsInRegistry()->valueAsString(::service::endpointNameFrom(privilege), "");
}

// A server of `privilege` answering "ok", "mute" or "error", listening and
// published.
inline std::unique_ptr<IpcPeer> ipcServerPeer(norvale::PrivilegeOfProcess privilege, const char* answer = "ok")
{
  // Read under the names the peer writes under, also before a world is made.
  application::testing::ConfigurationWorld::useApplicationNames();
  auto peer = std::make_unique<IpcPeer>(
      ipcPeerWords({"server", "--privilege", std::to_string(privilege), "--answer", answer}));
  EXPECT_TRUE(peer->waitForLine(IpcPeer::Output, std::regex("^listening ")));
  EXPECT_TRUE(within(5000, [privilege] {
    const std::string url = publishedUrl(privilege);
    return !url.empty() && url != "/";
  }));
  return peer;
}

// The "call " lines a server peer has written so far.
inline std::vector<std::string> callLog(IpcPeer& peer)
{
  if (peer.writeInput("subscribers\n")) peer.waitForLine(IpcPeer::Output, std::regex("^subscribers "));
  std::vector<std::string> calls;
  std::istringstream lines(peer.text(IpcPeer::Output));
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("call ", 0) == 0) calls.push_back(line);
  return calls;
}

// The first group of the peer's next line matching `pattern`, waited for
// while this process's events run; "<none>" after `ms`.
inline std::string nextLineWhileRunning(IpcPeer& peer, const std::string& pattern, int ms = 10000)
{
  std::vector<std::string> groups;
  const bool found = within(ms, [&] {
    return peer.waitForLine(IpcPeer::Output, std::regex(pattern), &groups, std::chrono::milliseconds(5));
  });
  if (!found) return "<none>";
  return groups.size() > 1 ? groups[1] : groups[0];
}

}  // namespace client::testing
