// The periodic updater on a layer timer and a wall clock the test drives,
// over a scripted update service: when a tick searches, the next check time
// offline and online, one search of the ticks at a time, when the found
// list announces a change, what an error keeps, the argument words of the
// three install forms (real starts of a script that records them), and the
// settings written by a second program.
#include "TestFolders.h"
#include "computer/support/UpdaterWorld.h"
#include "domainmodel/impl/Configuration_w_Qt.h"
#include "support/ConfigurationWorld.h"

#include <gtest/gtest.h>


namespace {

using application::dm::PeriodicUpdater;
using namespace application::testing;

const PeriodicUpdater::Versions cGuestRange{tirem::VersionInfo("4.100000.100000.100000"), tirem::VersionInfo("4.2.1.8")};

class PeriodicUpdaterTest : public ::testing::Test {
protected:
  ~PeriodicUpdaterTest() override
  {
    changes.disconnect_all();
    world.main.drain();
  }
  SmartPtr<PeriodicUpdater> make()
  {
    updater = world.a.facade->instanceOfPeriodicUpdater(cGuestRange, tirem::guestSetup);
    EXPECT_TRUE(updater);
    if (updater) updater->onChangesNotify(&changes, &ChangeCounter::changed);
    world.main.drain();
    changes.deliveries = 0;
    return updater;
  }
  std::size_t searches() const { return world.updates->requests.size(); }

  UpdaterWorld world;
  ChangeCounter changes;
  SmartPtr<PeriodicUpdater> updater;
};

TEST_F(PeriodicUpdaterTest, WithoutAStoredTimeTheFirstCheckSearches)
{
  make();
  ASSERT_EQ(searches(), 1u);
  const ScriptedUpdates::Request& request = world.updates->requests[0];
  EXPECT_TRUE(request.download) << "the package is brought into the repository";
  EXPECT_EQ(request.role, tirem::guestSetup);
  EXPECT_EQ(request.range.first.asString(), "4.100000.100000.100000");
  EXPECT_EQ(request.range.second.asString(), "4.2.1.8");
  EXPECT_EQ(request.description, world.a.config->getGlobalUpdateAddress().toString());
  EXPECT_FALSE(request.progress);
  EXPECT_EQ(updater->getType(), "PeriodicUpdater");
  EXPECT_EQ(updater->getBehaviour(), application::dm::LocalObject);
}

TEST_F(PeriodicUpdaterTest, AForcedSearchComesWithTheNextTick)
{
  world.a.config->setNextUpdateCheck(5 * 3600);
  make();
  EXPECT_EQ(searches(), 0u);
  ASSERT_TRUE(world.tick());
  EXPECT_EQ(searches(), 0u) << "hours ahead";
  updater->forceInstantUpdateSearch();
  EXPECT_TRUE(updater->isUpdateIntervallElapsed());
  ASSERT_TRUE(world.tick());
  EXPECT_EQ(searches(), 1u);
}

TEST_F(PeriodicUpdaterTest, OfflineOneSearchIsUnderWayAndTheTimeStaysDue)
{
  world.network->setConnected(false);
  make();
  ASSERT_EQ(searches(), 1u);
  EXPECT_TRUE(updater->isSearching());
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(world.tick());
  EXPECT_EQ(searches(), 1u) << "ticks while the search runs add none";
  EXPECT_TRUE(updater->isUpdateIntervallElapsed()) << "offline the time is not moved";
  world.updates->answerLast(hx::sl_NotConnectedToServer);
  EXPECT_FALSE(updater->isSearching());
  ASSERT_TRUE(world.tick());
  EXPECT_EQ(searches(), 2u) << "the next tick searches again";
  EXPECT_TRUE(updater->isUpdateIntervallElapsed());
}

TEST_F(PeriodicUpdaterTest, TheFirstConnectedTickSearchesAndMovesTheTime)
{
  world.network->setConnected(true);
  make();
  ASSERT_EQ(searches(), 1u);
  const std::int64_t ahead = world.nextCheckInSeconds();
  EXPECT_GE(ahead, 0);
  EXPECT_LT(ahead, 28800);
  world.updates->answerLast(hx::sl_ConnectionClosed);
  MovedClock::advanceMs(1000);
  if (ahead > 1) {
    ASSERT_TRUE(world.tick());
    EXPECT_EQ(searches(), 1u) << "a failed search is not repeated before the new time";
  }
}

TEST_F(PeriodicUpdaterTest, OnlyAChangedListAnnouncesItself)
{
  using application::testing::entryPoint;
  const auto a = entryPoint("/r/a/run.sh", "4.2.1.9", "--a");
  const auto b = entryPoint("/r/b/run.sh", "4.2.1.9");
  struct Row {
    const char* what;
    std::vector<::service::IUpdateComponent::EntryPoint> next;
    bool announced;
  };
  const Row rows[] = {
      {"the same list", {a, b}, false},
      {"any version matches", {entryPoint("/r/a/run.sh", "*", "--a"), b}, false},
      {"one more", {a, b, b}, true},
      {"one fewer", {a}, true},
      {"other start parameters", {entryPoint("/r/a/run.sh", "4.2.1.9", "--x"), b}, true},
      {"another version", {entryPoint("/r/a/run.sh", "4.2.1.10", "--a"), b}, true},
      {"another path", {a, entryPoint("/r/c/run.sh", "4.2.1.9")}, true},
      {"empty", {}, true},
  };
  make();
  world.updates->answerLast(hx::NoError, {a, b});
  world.main.drain();
  EXPECT_EQ(changes.deliveries, 1);
  for (const Row& row : rows) {
    changes.deliveries = 0;
    updater->searchNow({});
    world.updates->answerLast(hx::NoError, row.next);
    world.main.drain();
    EXPECT_EQ(changes.deliveries, row.announced ? 1 : 0) << row.what;
    EXPECT_EQ(updater->getUpdates().size(), row.next.size()) << row.what << ": stored in any case";
    // Back to the list of the next row's comparison.
    updater->searchNow({});
    world.updates->answerLast(hx::NoError, {a, b});
    world.main.drain();
  }
}

TEST_F(PeriodicUpdaterTest, AnErrorKeepsTheListAndStillAnswers)
{
  make();
  world.updates->answerLast(hx::NoError, {entryPoint("/r/a/run.sh", "4.2.1.9")});
  world.main.drain();
  changes.deliveries = 0;
  std::vector<hx::ErrorID> answers;
  updater->searchNow([&](hx::ErrorID error) { answers.push_back(error); });
  EXPECT_TRUE(answers.empty());
  world.updates->answerLast(hx::sl_ConnectionClosed, {});
  world.main.drain();
  EXPECT_EQ(answers, std::vector<hx::ErrorID>{hx::sl_ConnectionClosed});
  ASSERT_EQ(updater->getUpdates().size(), 1u);
  EXPECT_EQ(updater->getUpdates()[0].mPath, "/r/a/run.sh");
  EXPECT_EQ(changes.deliveries, 0);
  EXPECT_TRUE(updater->hasUpdates());
}

std::string recordingScript(const std::string& name, const std::string& out)
{
  return writeRecordingScript(norvale::testing::testFolder() + "/" + name, out);
}

TEST_F(PeriodicUpdaterTest, TheFurtherArgumentsFollowTheStartParametersAsTheyAre)
{
  struct Row {
    const char* startParams;
    const char* further;
    std::vector<std::string> words;
  };
  const Row rows[] = {
      {"--a b", " /S", {"--a", "b", "/S"}},
      {"--a b", "/S", {"--a", "b/S"}},
      {"", " /S", {"/S"}},
      {"", "/S", {"/S"}},
  };
  world.execute->realStarts = true;
  make();
  int n = 0;
  for (const Row& row : rows) {
    const std::string out = norvale::testing::testFolder() + "/words" + std::to_string(n++);
    const std::string script = recordingScript("setup" + std::to_string(n) + ".sh", out);
    updater->installUpdatesAsAdminIfPossible(entryPoint(script, "4.2.1.9", row.startParams), row.further, {});
    EXPECT_EQ(recordedWords(out), row.words) << "'" << row.startParams << "' + '" << row.further << "'";
    EXPECT_EQ(world.execute->starts().back().arguments, std::string(row.startParams) + row.further);
  }
  const std::string out = norvale::testing::testFolder() + "/plain";
  updater->installUpdates(entryPoint(recordingScript("plain.sh", out), "4.2.1.9", "--a b"), {});
  EXPECT_EQ(recordedWords(out), (std::vector<std::string>{"--a", "b"}));
  EXPECT_EQ(world.execute->starts().back().how, "run");
}

TEST_F(PeriodicUpdaterTest, TheAdministratorFormWaitsThirtySecondsInThisSession)
{
  make();
  updater->installUpdatesAsAdmin(entryPoint("/r/s/setup.sh", "4.2.1.9", "--a"), " /S", {});
  ASSERT_EQ(world.execute->count(), 1u);
  const RecordingExecute::Start start = world.execute->starts()[0];
  EXPECT_EQ(start.how, "runAsAdmin");
  EXPECT_EQ(start.path, "/r/s/setup.sh");
  EXPECT_EQ(start.arguments, "--a /S");
  EXPECT_EQ(start.timeOutMs, 30000u);
}

TEST_F(PeriodicUpdaterTest, ASecondProgramsForcedSearchArrivesWithinOnePoll)
{
  world.a.config->setNextUpdateCheck(5 * 3600);
  world.a.config->sync();
  make();
  ASSERT_EQ(searches(), 0u);
  {
    ConfigurationWorld other;
    application::dm::Configuration_w_Qt& theirs = other.make();
    theirs.setNextUpdateCheck(0);
    theirs.sync();
  }
  world.runFor(PeriodicUpdater::cPollPeriodMs + 200);
  EXPECT_EQ(searches(), 1u);
}

TEST_F(PeriodicUpdaterTest, AfterShutdownNothingIsSearched)
{
  world.a.config->setNextUpdateCheck(5 * 3600);
  make();
  updater->onShutdownBegin();
  updater->forceInstantUpdateSearch();
  world.runFor(2 * PeriodicUpdater::cCheckPeriodMs);
  EXPECT_EQ(searches(), 0u);
}

}  // namespace
