// The remote-host configurator registers this computer with a company
// account on the local service program, as an installer runs it: the mode
// as a child program (start_mode_probe) goes online over the SSH network
// (Debian's ssh through our watchrun against the test binary's sshd) to the
// service on the server side's fixed ports 8080 and 8123. Anna's supporter
// program, connected to the service directly, made the company "acme" with
// its account, name object and assigned computers beforehand. The fixed
// ports need a network namespace of their own
// (client.netns.ConfiguratorOverService).
//
// The gateway option always means port 443 and the deployment's login; the
// test's ssh program turns those into the sshd's port and user and gives
// ssh the sshd's host key; the client key lies where a deployment puts it.
#include "support/ConfiguratorRun.h"

#include "support/DialogTesting.h"
#pragma push_macro("emit")
#undef emit
#include "domainmodel/company/AssignedComputers.h"
#include "domainmodel/company/CompanyAccount.h"
#include "support/ProgramsOverService.h"
#pragma pop_macro("emit")

#include "SshdFixture.h"
#include "io/unix/Folders.h"
#include "transport/SSHClientKey.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using client::testing::ConfiguratorRun;
namespace dm = application::dm;

// Anna's program with the company's objects, held until it ends.
class ConfiguratorCompany : public application::testing::ProgramsOverService {
public:
  explicit ConfiguratorCompany(const sl::Url& rpcUrl) : ProgramsOverService(rpcUrl) {}
  ~ConfiguratorCompany()
  {
    assigned.reset();
    releaseHeld();
    anna.reset();
  }
  bool make()
  {
    if (!connect({&anna})) return false;
    anna.facade->serverDO_Repo()->creator().registerType<dm::AssignedComputers>();
    if (!makeCompany(anna)) return false;
    const SmartPtr<dm::CompanyAccount> account = obtain<dm::CompanyAccount>(anna, "CompanyAccount~acme", false);
    if (!expect(bool(account), "account")) return false;
    assigned = obtain<dm::AssignedComputers>(anna, account->assignedComputersIdentity(), true);
    return expect(bool(assigned), "assigned computers");
  }
  // The entries of the company's list naming `computer`, as Anna's copy
  // shows them once the service's pushes have come.
  std::size_t entriesOf(const std::string& computer)
  {
    const std::string identity = dm::ComputerIdentity(computer);
    std::size_t count = 0;
    for (const auto& entry : assigned->assignedComputers())
      if (entry && entry->computerIdentity() == identity) ++count;
    return count;
  }

  application::testing::ServiceProgram anna;
  SmartPtr<dm::AssignedComputers> assigned;
};

// The text between `head` and the end of its line, on the first line that
// holds `within` as well; "<none>" without one.
std::string after(const std::string& output, const std::string& head, const std::string& within = "")
{
  std::size_t at = std::string::npos;
  for (std::size_t from = output.find(head); from != std::string::npos; from = output.find(head, from + 1)) {
    const std::size_t end = output.find('\n', from);
    if (output.substr(from, end - from).find(within) != std::string::npos) {
      at = from;
      break;
    }
  }
  if (at == std::string::npos) return "<none>";
  return output.substr(at + head.size(), output.find('\n', at) - at - head.size());
}

class RemoteHostConfiguratorOverService : public ::testing::Test, public ConfiguratorRun {
protected:
  void SetUp() override
  {
    if (!norvale::testing::inOwnNetworkNamespace())
      GTEST_SKIP() << "takes fixed ports: runs in the ctest entry client.netns.ConfiguratorOverService";
    enter();
    // Going online over ssh takes seconds in a sanitized build.
    setenv("START_MODE_PROBE_WAITS", "online=40000,search=30000,computer=30000,echo=10000", 1);
    mServer = norvale::testing::SshdEnvironment::instance();
    ASSERT_NE(mServer, nullptr) << norvale::testing::SshdEnvironment::startError();
    prepareRoad();
    mService = std::make_unique<nsvc::test::ServiceProcess>(
        NORVALE_SERVICE_EXE, std::vector<std::string>{"--web-port", "8080", "--rpc-port", "8123"});
    ASSERT_TRUE(mService->started());
    ASSERT_EQ(mService->port("rpc"), 8123);
  }
  void TearDown() override
  {
    mService.reset();
    unsetenv("START_MODE_PROBE_SSH");
    unsetenv("START_MODE_PROBE_WATCHRUN");
    if (mServer) leave();
  }
  void prepareRoad()
  {
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
      ::unsetenv(name);
    const std::string folder = norvale::testing::testFolder();
    const std::string key = hx::platform::resolveFolder(sl::SSHClientKey::cDefaultFile);
    std::filesystem::create_directories(std::filesystem::path(key).parent_path());
    std::ofstream(key) << mServer->clientPrivateKey();
    std::filesystem::permissions(key, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    std::ofstream(folder + "/known_hosts") << mServer->knownHosts() << "\n";
    const std::string ssh = folder + "/ssh";
    std::ofstream(ssh) << "#!/bin/sh\n"
                       << "n=$#\n"
                       << "while [ $n -gt 0 ]; do\n"
                       << "  a=$1; shift; n=$((n - 1))\n"
                       << "  if [ \"$port\" = next ]; then a=" << mServer->port() << "; port=; fi\n"
                       << "  [ \"$a\" = -p ] && port=next\n"
                       << "  case $a in -oUser=*) a=-oUser=" << mServer->user() << ";; esac\n"
                       << "  set -- \"$@\" \"$a\"\n"
                       << "done\n"
                       << "exec /usr/bin/ssh -o UserKnownHostsFile='" << folder << "/known_hosts' \"$@\"\n";
    std::filesystem::permissions(ssh, std::filesystem::perms::owner_all);
    setenv("START_MODE_PROBE_SSH", ssh.c_str(), 1);
    const std::string watchrun = NORVALE_WATCHRUN_PATH;
    setenv("START_MODE_PROBE_WATCHRUN", watchrun.substr(0, watchrun.rfind('/') + 1).c_str(), 1);
  }
  template <class Body>
  void withCompany(Body&& body)
  {
    application::testing::inDialogApplication([&] {
      ConfiguratorCompany company(sl::Url("127.0.0.1", 8123));
      if (company.make()) body(company);
    });
  }
  static std::vector<std::string> registering(const std::string& companyId)
  {
    return {"--gateway", "127.0.0.1", "--registerAtCompanyAccount", companyId, "--setAccessPassword", "Net7pass"};
  }

  norvale::testing::Sshd* mServer = nullptr;
  std::unique_ptr<nsvc::test::ServiceProcess> mService;
};

const std::string cAdded = "added '";
const std::string cAddedTo = "' sucessfully to the remote hosts of 'CompanyAccountName~0123456789'";

TEST_F(RemoteHostConfiguratorOverService, RegisteredTwiceTheComputerIsOnceInTheCompanysList)
{
  withCompany([&](ConfiguratorCompany& company) {
    std::string first, second;
    EXPECT_EQ(run(registering("\"F 0123456789\""), &first, std::chrono::seconds(60)), 0) << first;
    const std::string line = after(first, cAdded, cAddedTo);
    ASSERT_NE(line.find(cAddedTo), std::string::npos) << first;
    const std::string computer = line.substr(0, line.find(cAddedTo));
    ASSERT_EQ(computer.rfind("Computer~", 0), 0u) << computer;
    EXPECT_TRUE(ConfiguratorCompany::waitFor([&] { return company.entriesOf(computer) == 1; }))
        << computer << " is not in the company's list";

    EXPECT_EQ(run(registering("F0123456789"), &second, std::chrono::seconds(60)), 0) << second;
    EXPECT_EQ(after(second, cAdded, cAddedTo), computer + cAddedTo) << second;
    application::testing::letRun(500);
    EXPECT_EQ(company.entriesOf(computer), 1u);
    for (const std::string* output : {&first, &second}) expectNoSecret(*output, {"Net7pass"});
  });
}

TEST_F(RemoteHostConfiguratorOverService, AnUnknownCompanyEndsTheRegistrationWithTheSearchError)
{
  withCompany([&](ConfiguratorCompany&) {
    std::string output;
    EXPECT_EQ(run(registering("999999999"), &output, std::chrono::seconds(60)), 0) << output;
    const std::string reason =
        after(output, "failed to add this computer to the remote hosts of 'CompanyAccountName~999999999' due to: ");
    EXPECT_NE(reason, "<none>") << output;
    // The service has no name object of that company ID.
    EXPECT_EQ(reason, "hx_DoesNotExists") << output;
    EXPECT_EQ(output.find("sucessfully to the remote hosts of"), std::string::npos) << output;
    expectNoSecret(output, {"Net7pass"});
  });
}

}  // namespace
