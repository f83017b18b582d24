// The user's remote function "installTool" against the local service,
// which signs what it serves: a signed tool deployed below the tools root
// (without and with the progress hook, whose cancel ends a trickling
// download), the success answer and the closing hx_CanceldSubscription,
// targets outside the tools root and sources of other schemes refused
// before anything is requested, and an unsigned tool refused.
#include "update/UpdatePackageFixture.h"
#include "update/ExternalToolDeploy.h"
// After the services' headers: Qt's "emit" macro would rewrite their signals.
#include "startup/ProductInfo.h"
#include "support/MainThreadQueue.h"
#include "support/SharedStore.h"
#include "support/UserWorld.h"

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace application::dm;
using namespace application::testing;
using service::testing::makeZip;
using service::testing::readFile;

class InstallToolTest : public ::service::testing::UpdatePackageFixture {
protected:
  void SetUp() override
  {
    UpdatePackageFixture::SetUp();
    registry->registerType<::service::ExternalToolDeploy>();
    process = std::make_unique<UserProcess>(shared, "home-a");
    process->services.registerType(::service::ExternalToolDeploy::cServiceName,
                                   SmartPtr<::service::Service>(registry->instance<::service::ExternalToolDeploy>()));
    user = process->createUser<LoggedOnUserKind>();
    SmartPtr<FakeRdModel> model(new FakeRdModel);
    model->id.assign("Inquiry~1");
    model->assigned = true;
    process->attend(SmartPtr<InquiryRdModelProjection>(model.get()), SmartPtr<User>(user.get()));
    main.drain();
    tools = tirem::ProductInfo::getToolsRoot();
  }
  void TearDown() override
  {
    user.reset();
    process.reset();
    main.drain();
    UpdatePackageFixture::TearDown();
  }
  void serveTool(const std::string& name)
  {
    makeZip(files + "/" + name, {{"viewer.sh", "tool viewer"}, {"readme.txt", "read me"}}, "");
  }
  void install(const std::string& target, const std::string& source)
  {
    user->installTool("home-b", "Viewer", target, source,
                      [this](const std::string& text) { answers.push_back(text); },
                      [this](hx::ErrorID error) { answers.push_back("error " + std::to_string(error)); });
  }
  // Runs both queues until `count` answers came (or the wait is over).
  bool answered(std::size_t count)
  {
    return spinUntil([&] {
      main.drain();
      return answers.size() >= count;
    });
  }
  bool anyRequestFor(const std::string& part)
  {
    for (const auto& request : requests())
      if (request.first.find(part) != std::string::npos) return true;
    return false;
  }

  MainThreadQueue main;
  SharedStore shared;
  std::unique_ptr<UserProcess> process;
  SmartPtr<LoggedOnUserKind> user;
  std::string tools;
  std::vector<std::string> answers;
};

const std::string cClosed = "error " + std::to_string(hx::hx_CanceldSubscription);

TEST_F(InstallToolTest, ASignedToolIsDeployedWithoutAHook)
{
  serveTool("viewer.zip");
  install("%tool_directory%/Viewer/viewer.sh", https("/viewer.zip"));
  ASSERT_TRUE(answered(2));
  EXPECT_EQ(answers, (std::vector<std::string>{"[]", cClosed}));
  EXPECT_EQ(readFile(tools + "/Viewer/viewer.sh"), "tool viewer");
}

TEST_F(InstallToolTest, TheHookIsCalledOnceAndReceivesTheProgress)
{
  serveTool("viewer.zip");
  std::vector<std::string> hooked;
  std::vector<std::pair<std::int64_t, std::int64_t>> progress;
  user->hookToolDeployProgress([&](const std::string& tool, const boost::function<void()>&) {
    hooked.push_back(tool);
    return UserImpl::ProgressReceiver([&](std::int64_t done, std::int64_t total) { progress.emplace_back(done, total); });
  });
  install("%current_tool_directory%/Viewer/viewer.sh", https("/viewer.zip"));
  ASSERT_TRUE(answered(2));
  EXPECT_EQ(answers, (std::vector<std::string>{"[]", cClosed}));
  EXPECT_EQ(hooked, std::vector<std::string>{"Viewer"});
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back().first, static_cast<std::int64_t>(fs::file_size(files + "/viewer.zip")));
  EXPECT_EQ(readFile(tools + "/Viewer/viewer.sh"), "tool viewer");
}

TEST_F(InstallToolTest, TheHooksCancelEndsATricklingDownload)
{
  serveTool("slow.zip");
  ASSERT_TRUE(script(R"("path":"/slow.zip","bytesPerSecond":200)"));
  boost::function<void()> cancel;
  int hooked = 0;
  user->hookToolDeployProgress([&](const std::string&, const boost::function<void()>& action) {
    ++hooked;
    cancel = action;
    return UserImpl::ProgressReceiver();
  });
  install("%tool_directory%/Slow/viewer.sh", https("/slow.zip"));
  ASSERT_TRUE(spinUntil([&] {
    main.drain();
    return anyRequestFor("/slow.zip");
  }));
  ASSERT_TRUE(cancel);
  cancel();
  ASSERT_TRUE(answered(1));
  spinFor(100);
  main.drain();
  EXPECT_EQ(answers, std::vector<std::string>{"error " + std::to_string(hx::sl_ApplicationCancelsPackage)});
  EXPECT_EQ(hooked, 1);
  EXPECT_FALSE(fs::exists(tools + "/Slow/viewer.sh"));
}

TEST_F(InstallToolTest, TargetsOutsideTheToolsRootAndOtherSchemesAreRefusedUnasked)
{
  serveTool("viewer.zip");
  fs::create_directories(tools);
  fs::create_directories(norvale::testing::testFolder() + "/elsewhere");
  fs::create_symlink(norvale::testing::testFolder() + "/elsewhere", tools + "/out");
  struct Row {
    std::string target, source;
  };
  const std::string served = https("/viewer.zip");
  const Row rows[] = {
      {"../viewer.sh", served},
      {"/etc/x", served},
      {"%tool_directory%/out/viewer.sh", served},
      {"%current_tool_directory%/../x", served},
      {"%tool_directory%/Viewer/../../x", served},
      {"%tool_directory%", served},
      {"%tool_directory%/Viewer/viewer.sh", "file://" + files + "/viewer.zip"},
      {"%tool_directory%/Viewer/viewer.sh", "ftp://127.0.0.1/viewer.zip"},
  };
  for (const Row& row : rows) {
    answers.clear();
    install(row.target, row.source);
    EXPECT_TRUE(answers.empty()) << "posted";
    main.drain();
    EXPECT_EQ(answers, std::vector<std::string>{"error " + std::to_string(hx::hx_WrongParameter)})
        << row.target << " from " << row.source;
  }
  spinFor(100);
  EXPECT_FALSE(anyRequestFor("viewer")) << "nothing was requested";
  EXPECT_TRUE(fs::is_empty(norvale::testing::testFolder() + "/elsewhere"));
}

TEST_F(InstallToolTest, AnUnsignedToolIsRefused)
{
  serveTool("unsigned/viewer.zip");
  ASSERT_TRUE(script(R"("path":"/unsigned/viewer.zip","signature":"missing")"));
  install("%tool_directory%/Unsigned/viewer.sh", https("/unsigned/viewer.zip"));
  ASSERT_TRUE(answered(1));
  spinFor(100);
  main.drain();
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_NE(answers[0], "[]");
  EXPECT_FALSE(fs::exists(tools + "/Unsigned/viewer.sh"));
}

}  // namespace
