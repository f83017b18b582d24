// The product generation switch over a scripted update service and an
// execute service that records (and for the starts here really runs) each
// program: the client of a generation started with its session number as
// words of their own, the fallback of 12 to a client of generation 1,
// appending found entries, download progress (also for an unknown total),
// the answers for a generation never found, the wait for a setup, and
// session numbers that are refused.
#include "TestFolders.h"
#include "computer/support/UpdaterWorld.h"
#include "domainmodel/computer/SwitchProductGeneration.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

using application::dm::SwitchProductGeneration;
using namespace application::testing;

std::string script(const std::string& name, const std::string& out, int sleepSeconds = 0)
{
  return writeRecordingScript(norvale::testing::testFolder() + "/" + name, out, sleepSeconds);
}

class SwitchProductGenerationTest : public ::testing::Test {
protected:
  SwitchProductGenerationTest()
  {
    world.a.facade->localRepo()->creator().registerType<SwitchProductGeneration>();
    switcher = world.a.facade->createLocalSingleton<SwitchProductGeneration>();
    world.main.drain();
  }
  ~SwitchProductGenerationTest() override
  {
    if (switcher) switcher->onShutdownBegin();
    world.main.drain();
  }
  void found(int generation, const std::vector<::service::IUpdateComponent::EntryPoint>& entries)
  {
    switcher->searchNow(generation, {});
    world.updates->answerLast(hx::NoError, entries);
  }
  // Runs the queue until `done` or about five seconds passed; the driven
  // wall clock keeps pace with the real one.
  bool waitFor(const std::function<bool()>& done)
  {
    for (int i = 0; i < 500; ++i) {
      world.main.drain();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      MovedClock::advanceMs(10);
    }
    return false;
  }
  UpdaterWorld world;
  SmartPtr<SwitchProductGeneration> switcher;
  std::vector<hx::ErrorID> answers;
  boost::function<void(hx::ErrorID)> record = [this](hx::ErrorID error) { answers.push_back(error); };
};

TEST_F(SwitchProductGenerationTest, TheClientStartsWithTheSessionNumberAsWordsOfTheirOwn)
{
  world.execute->realStarts = true;
  const std::string out = norvale::testing::testFolder() + "/client-words";
  switcher->searchNow(15, {});
  ASSERT_EQ(world.updates->requests.size(), 1u);
  const ScriptedUpdates::Request& request = world.updates->requests[0];
  EXPECT_FALSE(request.download);
  EXPECT_EQ(request.role, tirem::guest);
  EXPECT_EQ(request.range.first.asString(), "15.10000.0.0");
  EXPECT_EQ(request.range.second.asString(), "15.0.0.0");
  world.updates->answerLast(hx::NoError, {entryPoint(script("client.sh", out), "15.0.1.2")});
  ASSERT_TRUE(switcher->has(15));
  switcher->switchTo(15, "12345678", record);
  ASSERT_TRUE(waitFor([&] { return !answers.empty(); }));
  EXPECT_EQ(answers, std::vector<hx::ErrorID>{hx::NoError});
  EXPECT_EQ(world.execute->starts().back().arguments, " --SessionId 12345678");
  EXPECT_EQ(recordedWords(out), (std::vector<std::string>{"--SessionId", "12345678"}));
}

TEST_F(SwitchProductGenerationTest, MalformedSessionNumbersStartNothing)
{
  found(15, {entryPoint("/r/client.sh", "15.0.1.2")});
  for (const std::string name : {"1234 --x", "12345678 ", "abcdefgh", "", "1234567", "123456789", "1234\"678"}) {
    answers.clear();
    switcher->switchTo(15, name, record);
    EXPECT_TRUE(answers.empty()) << "posted, not inside the call";
    world.main.drain();
    EXPECT_EQ(answers, std::vector<hx::ErrorID>{hx::hx_WrongParameter}) << "'" << name << "'";
  }
  EXPECT_EQ(world.execute->count(), 0u);
}

TEST_F(SwitchProductGenerationTest, TwelveFallsBackToAClientOfGenerationOne)
{
  found(12, {entryPoint("/r/other.sh", "3.0.0.0"), entryPoint("/r/one.sh", "1.2.0.0", "--one")});
  EXPECT_TRUE(switcher->has(12));
  EXPECT_EQ(switcher->get(12).mPath, "/r/one.sh");
  EXPECT_TRUE(switcher->hasSetup(12)) << "also with no setup found";
  EXPECT_EQ(switcher->getSetup(12).mPath, "/r/one.sh");
  EXPECT_FALSE(switcher->has(13));
  EXPECT_FALSE(switcher->hasSetup(1)) << "only 12 falls back";
  switcher->switchTo(12, "12000001", record);
  switcher->performSetup(12, record);
  const std::vector<RecordingExecute::Start> starts = world.execute->starts();
  ASSERT_EQ(starts.size(), 2u);
  EXPECT_EQ(starts[0].path, "/r/one.sh");
  EXPECT_EQ(starts[0].arguments, "--one --SessionId 12000001");
  EXPECT_EQ(starts[1].path, "/r/one.sh");
  EXPECT_EQ(starts[1].arguments, "--one");
}

TEST_F(SwitchProductGenerationTest, FoundEntriesAreAppendedAndTheFirstStays)
{
  found(15, {entryPoint("/r/a.sh", "15.0.1.2", "--first")});
  found(15, {entryPoint("/r/a.sh", "15.0.1.2", "--second")});
  switcher->searchNow(15, record);
  world.updates->answerLast(hx::sl_ConnectionClosed, {entryPoint("/r/b.sh", "16.0.0.0")});
  EXPECT_EQ(answers, std::vector<hx::ErrorID>{hx::sl_ConnectionClosed});
  EXPECT_EQ(switcher->get(15).mStartParams, "--first");
  EXPECT_TRUE(switcher->has(16)) << "entries that came with an error count too";
  EXPECT_TRUE(switcher->get(17).mPath.empty());
  EXPECT_FALSE(switcher->get(17).mVersion.isValid());
}

TEST_F(SwitchProductGenerationTest, DownloadProgressInPerCent)
{
  std::vector<std::string> seen;
  switcher->updateNow(15, [&](float percent) { seen.push_back(std::to_string(percent)); },
                      [&](hx::ErrorID error) { seen.push_back("result " + std::to_string(error)); });
  ASSERT_EQ(world.updates->requests.size(), 1u);
  ScriptedUpdates::Request& request = world.updates->requests[0];
  EXPECT_TRUE(request.download);
  EXPECT_EQ(request.role, tirem::guestSetup);
  ASSERT_TRUE(request.progress);
  request.progress(0, 0);
  request.progress(100, 0);
  request.progress(512, 2048);
  request.progress(4096, 2048);
  world.updates->answerLast(hx::NoError, {entryPoint("/r/setup.sh", "15.0.0.1")});
  EXPECT_EQ(seen, (std::vector<std::string>{std::to_string(0.0f), std::to_string(0.0f), std::to_string(25.0f),
                                            std::to_string(100.0f), std::to_string(100.0f), "result 0"}));
  EXPECT_TRUE(switcher->hasSetup(15));
  EXPECT_FALSE(switcher->has(15)) << "a setup is no client";
}

TEST_F(SwitchProductGenerationTest, AGenerationNeverFoundAnswersAfterTheCall)
{
  switcher->switchTo(9, "12345678", record);
  switcher->performSetup(9, record);
  EXPECT_TRUE(answers.empty());
  world.main.drain();
  EXPECT_EQ(answers, (std::vector<hx::ErrorID>{hx::hx_FileDoesNotExists, hx::hx_FileDoesNotExists}));
  EXPECT_EQ(world.execute->count(), 0u);
}

TEST_F(SwitchProductGenerationTest, ASetupStillRunningAfterTheWaitIsAnError)
{
  world.execute->realStarts = true;
  switcher->updateNow(15, {}, {});
  world.updates->answerLast(hx::NoError, {entryPoint(script("quick.sh", norvale::testing::testFolder() + "/quick"),
                                                     "15.0.0.1"),
                                          entryPoint(script("slow.sh", norvale::testing::testFolder() + "/slow", 3),
                                                     "16.0.0.1")});
  switcher->performSetup(15, record);
  ASSERT_TRUE(waitFor([&] { return !answers.empty(); }));
  EXPECT_EQ(answers, std::vector<hx::ErrorID>{hx::NoError}) << "ended within the wait";
  answers.clear();
  switcher->setSetupWaitMs(300);
  switcher->performSetup(16, record);
  ASSERT_TRUE(waitFor([&] { return !answers.empty(); }));
  EXPECT_EQ(answers, std::vector<hx::ErrorID>{hx::hx_CouldNotExecuteProcess});
}

}  // namespace
