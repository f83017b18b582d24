// External tool deployment against the local service, which signs what it
// serves: a tool already in place, a signed archive unpacked beside its
// target or kept as the target itself, the refusal of disk images and of
// unsigned or tampered tools, cancelling one of two deployments, the
// presence check inside the call, and the lookup in a tool configuration.
#include "update/UpdatePackageFixture.h"
#include "update/ExternalToolDeploy.h"
#include "update/ExternalToolUpdater.h"
// After the services' headers: Qt's "emit" macro would rewrite their signals.
#include "io/Path.h"
#include "startup/ToolPackage.h"
#include "transport/Url.h"

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using service::ExternalToolDeploy;
using service::ExternalToolUpdater;
using service::testing::makeZip;
using service::testing::readFile;
using service::testing::UpdatePackageFixture;
using service::testing::writeFile;

struct DeployOutcome {
  int calls = 0;
  hx::ErrorID error = hx::sl_GeneralException;
};

class ExternalToolDeployTest : public UpdatePackageFixture {
protected:
  void SetUp() override
  {
    UpdatePackageFixture::SetUp();
    registry->registerType<ExternalToolDeploy>();
    tools = registry->instance<ExternalToolDeploy>();
    ASSERT_TRUE(tools);
    folder = ExternalToolUpdater::toolsFolder();
  }
  void TearDown() override
  {
    tools.reset();
    UpdatePackageFixture::TearDown();
  }

  ExternalToolDeploy::UpdateCallback record(DeployOutcome& outcome)
  {
    return [&outcome](hx::ErrorID error) {
      ++outcome.calls;
      outcome.error = error;
    };
  }
  DeployOutcome deploy(const std::string& target, const std::string& url)
  {
    DeployOutcome outcome;
    tools->updateApps(hx::io::Path(folder + target, true), sl::Url(url), record(outcome), {});
    EXPECT_TRUE(spinUntil([&] { return outcome.calls > 0; })) << target;
    spinFor(50);
    EXPECT_EQ(outcome.calls, 1) << target;
    return outcome;
  }
  // A zip archive without a version comment, served under `name`.
  void serveTool(const std::string& name, const std::string& entry)
  {
    makeZip(files + "/" + name, {{entry, "tool " + entry}, {"readme.txt", "read me"}}, "");
  }
  bool anyRequestFor(const std::string& name)
  {
    for (const auto& request : requests())
      if (request.first.find(name) != std::string::npos) return true;
    return false;
  }

  SmartPtr<ExternalToolDeploy> tools;
  std::string folder;
};

TEST_F(ExternalToolDeployTest, AToolAlreadyInPlaceNeedsNoTransfer)
{
  writeFile(folder + "Viewer/viewer.exe", "installed");
  const DeployOutcome outcome = deploy("Viewer/viewer.exe", https("/viewer.zip"));
  EXPECT_EQ(outcome.error, hx::NoError);
  EXPECT_FALSE(anyRequestFor("viewer"));
  EXPECT_EQ(readFile(folder + "Viewer/viewer.exe"), "installed");
}

TEST_F(ExternalToolDeployTest, ASignedArchiveIsUnpackedUnlessItIsTheTargetItself)
{
  serveTool("viewer.zip", "viewer.exe");
  const DeployOutcome unpacked = deploy("Viewer/viewer.exe", https("/viewer.zip"));
  EXPECT_EQ(unpacked.error, hx::NoError);
  EXPECT_EQ(filesBelow(folder + "Viewer"),
            (std::vector<std::string>{"readme.txt", "viewer.exe", "viewer.zip", "viewer.zip.sig"}));
  EXPECT_EQ(readFile(folder + "Viewer/viewer.exe"), "tool viewer.exe");

  const DeployOutcome kept = deploy("Kept/viewer.zip", https("/viewer.zip"));
  EXPECT_EQ(kept.error, hx::NoError);
  EXPECT_EQ(filesBelow(folder + "Kept"), (std::vector<std::string>{"viewer.zip", "viewer.zip.sig"}));
  EXPECT_EQ(readFile(folder + "Kept/viewer.zip"), readFile(files + "/viewer.zip"));
}

TEST_F(ExternalToolDeployTest, DiskImagesAndUnsignedOrTamperedToolsAreRefused)
{
  struct Row {
    const char* name;
    const char* file;
    const char* signature;  // as the service serves it
  };
  const Row rows[] = {
      {"image", "tool.dmg", "normal"},
      {"unsigned", "tool.zip", "missing"},
      {"tampered", "tool.zip", "wrong"},
  };
  for (const Row& row : rows) {
    const std::string served = std::string(row.name) + "/" + row.file;
    if (std::string(row.file) == "tool.dmg")
      putFile(served, "koly disk image bytes");
    else
      serveTool(served, "tool.exe");
    ASSERT_TRUE(script(R"("path":"/)" + served + R"(","signature":")" + row.signature + R"(")"));
    const std::string target = std::string(row.name) + "/tool.exe";

    const DeployOutcome outcome = deploy(target, https("/" + served));
    EXPECT_EQ(outcome.error, hx::sl_UnknownVersion) << row.name;
    EXPECT_TRUE(fs::exists(folder + row.name + "/" + row.file)) << row.name << ": stays as downloaded";
    EXPECT_FALSE(fs::exists(folder + target)) << row.name << ": nothing unpacked";
  }
}

TEST_F(ExternalToolDeployTest, CancellingTheFirstOfTwoDeploymentsEndsOnlyIt)
{
  serveTool("first.zip", "first.exe");
  serveTool("second.zip", "second.exe");
  ASSERT_TRUE(script(R"("path":"/first.zip","delayMs":20000)"));
  ASSERT_TRUE(script(R"("path":"/second.zip","delayMs":20000)"));
  DeployOutcome first;
  DeployOutcome second;
  tools->updateApps(hx::io::Path(folder + "First/first.exe", true), sl::Url(https("/first.zip")), record(first), {});
  tools->updateApps(hx::io::Path(folder + "Second/second.exe", true), sl::Url(https("/second.zip")), record(second),
                    {});
  ASSERT_TRUE(spinUntil([&] { return requested("/first.zip") && requested("/second.zip"); }));

  tools->cancel(sl::Url(https("/first.zip")));
  ASSERT_TRUE(spinUntil([&] { return first.calls > 0; }));
  EXPECT_EQ(first.error, hx::sl_ApplicationCancelsPackage);
  spinFor(200);
  EXPECT_EQ(second.calls, 0) << "the second deployment goes on";

  tools->cancel(sl::Url(https("/second.zip")));
  ASSERT_TRUE(spinUntil([&] { return second.calls > 0; }));
  EXPECT_EQ(second.error, hx::sl_ApplicationCancelsPackage);
  EXPECT_EQ(first.calls, 1);
}

TEST_F(ExternalToolDeployTest, FindingAnswersInsideTheCall)
{
  writeFile(folder + "Present/tool.exe", "installed");
  struct Row {
    const char* target;
    hx::ErrorID expected;
  };
  for (const Row& row : {Row{"Present/tool.exe", hx::NoError}, Row{"Absent/tool.exe", hx::hx_DoesNotExists}}) {
    DeployOutcome outcome;
    tools->findApps(hx::io::Path(folder + row.target, true), sl::Url(https("/tool.zip")), record(outcome));
    EXPECT_EQ(outcome.calls, 1) << row.target;
    EXPECT_EQ(outcome.error, row.expected) << row.target;
  }
  EXPECT_FALSE(anyRequestFor("tool"));
}

TEST_F(ExternalToolDeployTest, ToolLookupExpandsItsItemAndReportsEveryFailure)
{
  putFile("tools.xml", R"(<toolconfig>
  <repositories><repository name="tools" url="http://tools.example/files"/></repositories>
  <packages>
    <package name="viewer" os="osLinux" version="2">
      <item local="%tool_directory%/Viewer/$(version)/viewer.exe" remote="$(tools)/$(version)/viewer.zip"/>
    </package>
    <package name="releaseonly" os="osLinux" flavor="release"><item local="l" remote="r"/></package>
    <package name="broken" os="osLinux"><item remote="$(tools)/broken.zip"/></package>
    <package name="nofile" os="osLinux"><displayname><en>No file</en></displayname></package>
  </packages>
</toolconfig>)");
  struct Row {
    const char* name;
    std::string location;
    hx::ErrorID expected;
  };
  const std::vector<Row> rows = {
      {"viewer", https("/tools.xml"), hx::NoError},
      {"unknown", https("/tools.xml"), hx::hx_UpdateInfoNotFound},
      {"releaseonly", https("/tools.xml"), hx::hx_UpdateInfoNotFound},
      {"broken", https("/tools.xml"), hx::sl_ValueMissing},
      {"nofile", https("/tools.xml"), hx::hx_WrongParameter},
      {"viewer", https("/missing.xml"), hx::sl_ServerNotFound},
  };
  for (const Row& row : rows) {
    SmartPtr<tirem::ToolPackage> found;
    DeployOutcome failed;
    int reports = 0;
    tools->findToolInfo(
        row.name, sl::Url(row.location),
        [&](const SmartPtr<tirem::ToolPackage>& tool) {
          ++reports;
          found = tool;
        },
        [&](hx::ErrorID error) {
          ++reports;
          failed.error = error;
        });
    ASSERT_TRUE(spinUntil([&] { return reports > 0; })) << row.name;
    spinFor(20);
    EXPECT_EQ(reports, 1) << row.name;
    if (row.expected == hx::NoError) {
      ASSERT_TRUE(found && found->mItem) << row.name;
      EXPECT_EQ(found->mItem->mLocal, "%tool_directory%/Viewer/2.0.0.0/viewer.exe");
      EXPECT_EQ(found->mItem->mRemote, "http://tools.example/files/2.0.0.0/viewer.zip");
    } else {
      EXPECT_FALSE(found) << row.name;
      EXPECT_EQ(failed.error, row.expected) << row.name;
    }
  }
}

}  // namespace
