// The user's remote functions "startUpdate" and
// "doYouKnowThisUserWithRootRights" over the periodic updater of the
// current properties (its searches answered by the scripted update
// service) and the operating-system stand-in: known updates start the
// first one silently, an unknown one is searched for once, both are
// refused without a supporter holding the local computer's inquiry, and the
// account question waits for an answer the platform never gives.
#include "computer/support/UpdaterWorld.h"
#include "domainmodel/product/ProductRole.h"
#include "domainmodel/product/ProductVersion.h"
#include "os_abstraction/SystemAccount.h"

#include <gtest/gtest.h>

namespace {

using namespace application::dm;
using namespace application::testing;

class UserUpdateStart : public ::testing::Test {
protected:
  UserUpdateStart()
  {
    application::service::LocalDO_Repository& local = *world.a.facade->localRepo();
    local.creator().registerType<ProductVersion>();
    local.creator().registerType<ProductRole>();
    local.add(SmartPtr<DomainObject>(world.a.facade->createLocalSingleton<ProductVersion>(tirem::VersionInfo("15.1.0.4")).get()));
    local.add(SmartPtr<DomainObject>(world.a.facade->createLocalSingleton<ProductRole>(tirem::remoteHost).get()));
    updater = world.a.facade->instanceOfPeriodicUpdaterWithCurrentProperties();
    user = world.a.createUser<LoggedOnUserKind>();
    world.main.drain();
    // The updater's first check is answered empty.
    world.updates->answerLast(hx::NoError, {});
    world.main.drain();
  }
  ~UserUpdateStart() override
  {
    updater->onShutdownBegin();
    world.main.drain();
  }
  void assign(bool assigned)
  {
    SmartPtr<FakeRdModel> model(new FakeRdModel);
    model->id.assign("Inquiry~1");
    model->assigned = assigned;
    world.a.attend(SmartPtr<InquiryRdModelProjection>(model.get()), SmartPtr<User>(user.get()));
  }
  void startUpdate()
  {
    user->startUpdate("home-b", [this](const std::string& text) { answers.push_back(text); },
                      [this](hx::ErrorID error) { answers.push_back("error " + std::to_string(error)); });
  }
  std::size_t searches() const { return world.updates->requests.size(); }

  UpdaterWorld world;
  SmartPtr<PeriodicUpdater> updater;
  SmartPtr<LoggedOnUserKind> user;
  std::vector<std::string> answers;
};

TEST_F(UserUpdateStart, KnownUpdatesAnswerAtOnceAndStartTheFirstOnly)
{
  EXPECT_EQ(updater->role(), tirem::remoteHostSetup);
  assign(true);
  updater->searchNow({});
  world.updates->answerLast(hx::NoError, {entryPoint("/r/rh/setup.sh", "15.1.0.5", "--rh"),
                                          entryPoint("/r/rh/second.sh", "15.1.0.6", "--second")});
  const std::size_t before = searches();
  startUpdate();
  EXPECT_EQ(answers, std::vector<std::string>{"[]"});
  EXPECT_EQ(searches(), before) << "no search";
  const std::vector<RecordingExecute::Start> starts = world.execute->starts();
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0].how, "runAsAdminIfPossible");
  EXPECT_EQ(starts[0].path, "/r/rh/setup.sh");
  EXPECT_EQ(starts[0].arguments, "--rh /S") << "a word of its own after the start parameters";
}

TEST_F(UserUpdateStart, WithoutKnownUpdatesOneSearchDecides)
{
  assign(true);
  struct Row {
    const char* what;
    hx::ErrorID error;
    std::vector<::service::IUpdateComponent::EntryPoint> found;
    std::vector<std::string> answers;
    std::size_t starts;
  };
  const std::string wrongState = "error " + std::to_string(hx::sl_WrongState);
  const Row rows[] = {
      {"a failed search", hx::sl_ConnectionClosed, {}, {wrongState}, 0},
      {"nothing found", hx::NoError, {}, {wrongState}, 0},
      {"found", hx::NoError, {entryPoint("/r/rh/setup.sh", "15.1.0.5")}, {"[]"}, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    answers.clear();
    const std::size_t before = searches();
    const std::size_t startsBefore = world.execute->count();
    startUpdate();
    ASSERT_EQ(searches(), before + 1);
    EXPECT_TRUE(answers.empty());
    world.updates->answerLast(row.error, row.found);
    world.main.drain();
    EXPECT_EQ(searches(), before + 1) << "one search per request";
    EXPECT_EQ(answers, row.answers);
    EXPECT_EQ(world.execute->count(), startsBefore + row.starts);
  }
  EXPECT_EQ(world.execute->starts().back().arguments, " /S");
}

TEST_F(UserUpdateStart, RefusedWhileNoSupporterIsAssigned)
{
  updater->searchNow({});
  world.updates->answerLast(hx::NoError, {entryPoint("/r/rh/setup.sh", "15.1.0.5")});
  const std::string wrongState = "error " + std::to_string(hx::sl_WrongState);
  for (const bool attended : {false, true}) {
    answers.clear();
    if (attended) assign(false);
    startUpdate();
    user->installTool("home-b", "Viewer", "%tool_directory%/viewer/viewer.sh", "https://127.0.0.1:1/v.zip",
                      [this](const std::string& text) { answers.push_back(text); },
                      [this](hx::ErrorID error) { answers.push_back("error " + std::to_string(error)); });
    world.main.drain();
    EXPECT_EQ(answers, (std::vector<std::string>{wrongState, wrongState})) << attended;
  }
  EXPECT_EQ(world.execute->count(), 0u);
}

TEST_F(UserUpdateStart, TheAccountQuestionWaitsForTheOperatingSystem)
{
  user->doYouKnowThisUserWithRootRights(
      "home-b", ::service::SystemAccount("admin", "", ""), [this](const std::string& text) { answers.push_back(text); },
      [this](hx::ErrorID error) { answers.push_back("error " + std::to_string(error)); });
  world.main.drain();
  EXPECT_TRUE(answers.empty()) << "no answer from here";
  ASSERT_EQ(world.a.os->rootRightsQuestions, std::vector<std::string>{"admin"});
  // Were the service to answer, the name and both flags would follow.
  world.a.os->rootRightsAnswers[0]("admin", true, false);
  world.main.drain();
  EXPECT_EQ(answers, std::vector<std::string>{R"(["admin",true,false])"});
}

}  // namespace
