// The Linux layer of the administrator start: who has the rights, and how a
// job's program is run with them.
#include "threading/unix/AdminAuthorizer.h"
#include "threading/unix/JobSubmitter.h"

#include "ProcessTestSupport.h"
#include "TestFolders.h"
#include "threading/ProcessList.h"
#include "threading/unix/ProcFs.h"

#include <gtest/gtest.h>
#include <plist/plist.h>

#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace hx::threading::posix;
using hx::threading::testing::eventually;
using Words = std::vector<std::string>;

using norvale::testing::testFolder;

void writeScript(const std::string& path, const std::string& text, mode_t mode)
{
  std::ofstream(path) << text;
  ::chmod(path.c_str(), mode);
}

std::string readAll(const std::string& path)
{
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

struct PlistFree {
  void operator()(plist_t p) const { plist_free(p); }
};
using Job = std::unique_ptr<void, PlistFree>;

Job job(const char* label, bool runAtLoad, const char* program, const Words& arguments)
{
  Job dict(plist_new_dict());
  if (label) plist_dict_set_item(dict.get(), "Label", plist_new_string(label));
  plist_dict_set_item(dict.get(), "RunAtLoad", plist_new_bool(runAtLoad));
  if (program) plist_dict_set_item(dict.get(), "Program", plist_new_string(program));
  plist_t array = plist_new_array();
  for (const auto& argument : arguments) plist_array_append_item(array, plist_new_string(argument.c_str()));
  plist_dict_set_item(dict.get(), "ProgramArguments", array);
  return dict;
}

TEST(AdminAuthorizer, RootHasTheRightsOthersGoThroughPkexec)
{
  const std::string bin = testFolder() + "/bin";
  const std::string plain = testFolder() + "/plain";
  ASSERT_EQ(::mkdir(bin.c_str(), 0755), 0);
  ASSERT_EQ(::mkdir(plain.c_str(), 0755), 0);
  writeScript(bin + "/pkexec", "#!/bin/sh\n", 0755);
  writeScript(plain + "/pkexec", "#!/bin/sh\n", 0644);
  const AuthorizationRequest request;

  const auto root = AdminAuthorizer(true, "").authorize(request);
  ASSERT_TRUE(root);
  EXPECT_EQ(root->elevator(), "");

  const auto user = AdminAuthorizer(false, plain + "::relative:" + bin).authorize(request);
  ASSERT_TRUE(user);
  EXPECT_EQ(user->elevator(), bin + "/pkexec") << "not executable and relative entries are passed over";

  EXPECT_FALSE(AdminAuthorizer(false, plain).authorize(request));
  EXPECT_FALSE(AdminAuthorizer(false, "").authorize(request));
}

TEST(JobSubmitter, RunsTheProgramWithItsArgumentArray)
{
  const std::string out = testFolder() + "/out.txt";
  JobSubmitter submitter;
  const AdminAuthorization direct;
  const Job started = job("l", true, "/bin/sh", {"/bin/sh", "-c", "printf '%s\\n' \"$@\" > \"$0\"", out, "a b", "'c'"});
  ASSERT_TRUE(submitter.submitJob(started.get(), direct));
  EXPECT_TRUE(eventually([&] { return readAll(out) == "a b\n'c'\n"; })) << readAll(out);
}

TEST(JobSubmitter, WithoutTheRightsRunsTheProgramThroughTheElevator)
{
  const std::string out = testFolder() + "/elevated.txt";
  const std::string elevator = testFolder() + "/pkexec";
  writeScript(elevator, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + out + "'\n", 0755);
  JobSubmitter submitter;
  const AdminAuthorization throughElevator(elevator);
  const Job started = job("l", true, "/usr/bin/tool", {"/usr/bin/tool", "x y", "-z"});
  ASSERT_TRUE(submitter.submitJob(started.get(), throughElevator));
  EXPECT_TRUE(eventually([&] { return readAll(out) == "/usr/bin/tool\nx y\n-z\n"; })) << readAll(out);
}

TEST(JobSubmitter, RemovingALabelStopsItsRunningProgram)
{
  JobSubmitter submitter;
  const AdminAuthorization direct;
  EXPECT_FALSE(submitter.removeJob("l", direct));
  const Job sleeper = job("l", true, "/bin/sleep", {"/bin/sleep", "30"});
  ASSERT_TRUE(submitter.submitJob(sleeper.get(), direct));

  auto sleepingChild = [] {
    hx::threading::ProcessRelations children;
    hx::threading::getChildren(children, ::getpid());
    for (const auto& [pid, name] : children)
      if (name == "sleep" && isProcessAlive(pid)) return pid;
    return -1L;
  };
  long pid = -1;
  ASSERT_TRUE(eventually([&] { return (pid = sleepingChild()) > 0; }));
  EXPECT_TRUE(submitter.removeJob("l", direct));
  EXPECT_TRUE(eventually([&] { return !isProcessAlive(pid); }));
  EXPECT_FALSE(submitter.removeJob("l", direct));
}

TEST(JobSubmitter, RefusesJobsItCannotRun)
{
  JobSubmitter submitter;
  const AdminAuthorization direct;
  const Job cases[] = {
      job(nullptr, true, "/bin/true", {"/bin/true"}),
      job("l", false, "/bin/true", {"/bin/true"}),
      job("l", true, nullptr, {"/bin/true"}),
      job("l", true, (testFolder() + "/missing").c_str(), {"missing"}),
  };
  for (const auto& refused : cases) EXPECT_FALSE(submitter.submitJob(refused.get(), direct));
  Job notADictionary(plist_new_array());
  EXPECT_FALSE(submitter.submitJob(notADictionary.get(), direct));
  EXPECT_FALSE(submitter.submitJob(nullptr, direct));
}

}  // namespace
