// The records of the remote processes in the all-users store, and the
// change counter between processes.
#include "TextConversion.h"
#include "delegate/FunctorBox.h"
#include "remote_process/PsInfo.h"
#include "remote_process/PsInfoNotifier.h"
#include "support/ChildProcess.h"
#include "support/PsInstanceNames.h"
#include "support/TransportTesting.h"
#include "threading/ThreadInfo.h"
#include "time/LayerTimer.h"
// Qt last: its keyword macros would rename the signals' emit.
#include "io/SettingsPersister.h"

#include <QtCore/QFile>

#include <gtest/gtest.h>

#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <future>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

namespace {

using service::PsFinishMode;
using service::PsInfo;
using service::PsInfoNotifier;
using Child = nsvc::test::ChildProcess;

std::string ownExecutable() { return std::filesystem::read_symlink("/proc/self/exe").string(); }

boost::shared_ptr<SettingsPersister> store() { return SettingsPersister::createAllUserSettings("tirem"); }

PsInfo sample(const std::string& id)
{
  return PsInfo::create(id, 4242, "/bin/ls", "/opt/norvale/client", sl::Url("http://127.0.0.1:18701"),
                        service::IfCmdFinishes, "company 7", {{"a", "1 & <2>"}, {"b", ""}});
}

class PsInfoTest : public ::testing::Test {
protected:
  void SetUp() override { hx::time::LayerTimer::GetDynamicSingletonPtr(16u); }
  service::testing::InstanceNames names;
};

TEST_F(PsInfoTest, GroupAndKeysAreNamedAfterTheId)
{
  const PsInfo info = PsInfo::create("abc");
  EXPECT_EQ("active_tools/abc/", info.group());
  EXPECT_EQ("active_tools/abc/pid", info.entryPath("pid"));
}

TEST_F(PsInfoTest, FinishModesPrintAndParseByExactName)
{
  EXPECT_EQ("IfParentAndCmdFinishes", hx::toString(service::IfParentAndCmdFinishes));
  EXPECT_EQ("unknown PsFinishMode id (7)", hx::toString(static_cast<PsFinishMode>(7)));
  EXPECT_EQ(service::IfCmdFinishes, hx::fromString<PsFinishMode>("IfCmdFinishes", service::ByRequest, service::ByRequest));
  EXPECT_EQ(service::IfParentFinishes,
            hx::fromString<PsFinishMode>("", service::IfCmdFinishes, service::IfParentFinishes));
  EXPECT_EQ(service::IfCmdFinishes,
            hx::fromString<PsFinishMode>("ifcmdfinishes", service::IfCmdFinishes, service::IfParentFinishes));
}

TEST_F(PsInfoTest, AWrittenRecordReadsBackWholeWithoutCredentialsInItsUrl)
{
  PsInfo info = sample("r1");
  info.mLocalUrl.setLogin("someone");
  info.mLocalUrl.setPassphrase("secret-token");
  info.write(store());

  const PsInfo back = PsInfo::createFrom(store(), "r1");
  EXPECT_EQ(sample("r1"), back);
  EXPECT_EQ("", back.mLocalUrl.getPassphrase());
  std::ifstream file(store()->fileName().toStdString());
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_EQ(std::string::npos, text.find("secret-token"));

  PsInfo bare = PsInfo::create("r2");
  bare.write(store());
  EXPECT_TRUE(store()->hasValue(bare.entryPath("custom")));
  EXPECT_EQ(bare, PsInfo::createFrom(store(), "r2"));
}

TEST_F(PsInfoTest, PidsKeepTheirLow32Bits)
{
  PsInfo info = sample("big");
  info.mPid = (std::int64_t{5} << 32) + 77;
  info.write(store());
  EXPECT_EQ(77u, store()->valueAsUInt(info.entryPath("pid"), 0));
  EXPECT_EQ(77, PsInfo::createFrom(store(), "big").mPid);
}

TEST_F(PsInfoTest, MissingOrDamagedKeysReadAsTheirDefaults)
{
  const boost::shared_ptr<SettingsPersister> settings = store();
  struct Case {
    const char* finish;
    PsFinishMode expected;
  };
  for (const Case& c : {Case{"IfCmdFinishes", service::IfCmdFinishes}, Case{"", service::ByRequest},
                        Case{"ifcmdfinishes", service::ByRequest}, Case{"9", service::ByRequest}}) {
    settings->setValue(std::string("active_tools/f/finish"), QVariant(QString::fromUtf8(c.finish)));
    settings->sync();
    EXPECT_EQ(c.expected, PsInfo::createFrom(store(), "f").mFinish) << c.finish;
  }

  settings->setValue(std::string("active_tools/d/pid"), QVariant(QString("not a number")));
  settings->setValue(std::string("active_tools/d/custom"), QVariant(QString("<broken")));
  settings->sync();
  PsInfo damaged = PsInfo::create("d");
  damaged.mCustom = {{"kept", "until read"}};
  damaged.read(store());
  EXPECT_EQ(0, damaged.mPid);
  EXPECT_TRUE(damaged.mCustom.empty());
  EXPECT_EQ("", damaged.mHost);
  EXPECT_EQ("", damaged.mLocalUrl.getServer());

  PsInfo without = PsInfo::create("f");
  without.mCustom = {{"kept", "yes"}};
  without.read(store());
  ASSERT_EQ(1u, without.mCustom.size());
  EXPECT_EQ("kept", without.mCustom.front().first);
}

TEST_F(PsInfoTest, ListingFindsEveryRecordByIdAndRemovedOnesGo)
{
  EXPECT_TRUE(PsInfo::findPsInfos(store()).empty());
  sample("b").write(store());
  sample("a").write(store());
  std::set<PsInfo> found = PsInfo::findPsInfos(store());
  ASSERT_EQ(2u, found.size());
  EXPECT_EQ("a", found.begin()->mId);
  EXPECT_EQ(sample("b"), *found.find(PsInfo::create("b")));

  sample("a").remove(store());
  found = PsInfo::findPsInfos(store());
  ASSERT_EQ(1u, found.size());
  EXPECT_EQ("b", found.begin()->mId);
  EXPECT_FALSE(store()->hasValue("active_tools/a/host"));
}

TEST_F(PsInfoTest, OrderingGoesByIdAloneEqualityByEveryField)
{
  PsInfo one = sample("same");
  PsInfo other = sample("same");
  other.mPid = 1;
  EXPECT_FALSE(one < other);
  EXPECT_FALSE(other < one);
  EXPECT_FALSE(one == other);
  other = sample("same");
  other.mCustom.back().second = "x";
  EXPECT_FALSE(one == other);
  other = sample("same");
  other.mLocalUrl = sl::Url("http://127.0.0.1:18702");
  EXPECT_FALSE(one == other);
  EXPECT_TRUE(one == sample("same"));
  EXPECT_TRUE(PsInfo::create("a") < PsInfo::create("b"));
}

// A copy of `source` under `name` in the test's temporary folder.
std::string copyProgram(const std::string& source, const std::string& name)
{
  const std::filesystem::path target = std::filesystem::temp_directory_path() / name;
  std::filesystem::copy_file(source, target, std::filesystem::copy_options::overwrite_existing);
  std::filesystem::permissions(target, std::filesystem::perms::owner_all);
  return target.string();
}

TEST_F(PsInfoTest, RunningMeansTheRecordsPidRunsItsHostProgram)
{
  PsInfo info = PsInfo::create("run");
  info.mPid = ::getpid();
  info.mHost = ownExecutable();
  EXPECT_TRUE(info.isRunning());
  EXPECT_TRUE(info.runsWithinSystemOrCurrentSession());

  const std::string longName = copyProgram("/bin/sleep", "a_program_name_far_over_fifteen_characters");
  Child sleeper({longName, "30"});
  info.mPid = sleeper.pid();
  // Until its exec the child still runs this test program.
  ASSERT_TRUE(sl::testing::waitFor([&] {
    std::error_code error;
    return std::filesystem::read_symlink("/proc/" + std::to_string(sleeper.pid()) + "/exe", error).string() == longName;
  }));
  struct Case {
    std::string host;
    bool running;
  };
  for (const Case& c : {Case{longName, true}, Case{"/elsewhere/A_Program_Name_Far_Over_Fifteen_Characters", true},
                        Case{ownExecutable(), false}, Case{"/bin/sleep", false}}) {
    info.mHost = c.host;
    EXPECT_EQ(c.running, info.isRunning()) << c.host;
  }

  info.mPid = 0;
  info.mHost = ownExecutable();
  EXPECT_FALSE(info.isRunning());
  EXPECT_FALSE(info.runsWithinSystemOrCurrentSession());
}

TEST_F(PsInfoTest, AZombieCountsAsEnded)
{
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) ::_exit(0);
  PsInfo info = PsInfo::create("zombie");
  info.mPid = child;
  info.mHost = ownExecutable();
  // Not reaped yet: the kernel keeps the zombie.
  ASSERT_TRUE(sl::testing::waitFor([&] {
    std::ifstream stat("/proc/" + std::to_string(child) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    return text.find(") Z") != std::string::npos;
  }));
  EXPECT_FALSE(info.isRunning());
  int status = 0;
  ASSERT_EQ(child, ::waitpid(child, &status, 0));
}

// Counts the change signals it receives.
struct CrossThreadChangeCounter : hx::delegate::CallBack {
  ~CrossThreadChangeCounter() override { disconnect_all(); }
  void onChange() { ++count; }
  std::atomic<int> count{0};
};

// The change counter between this process and the stand-in instance.
class PsInfoNotifierTest : public PsInfoTest {
protected:
  void TearDown() override
  {
    ASSERT_TRUE(owner.run([this] {
      observer.reset();
      own.reset();
    }));
  }
  void makeObserver()
  {
    ASSERT_TRUE(owner.run([this] {
      observer = PsInfoNotifier::createObserver();
      observer->changeSignal().connect(&counter, &CrossThreadChangeCounter::onChange,
                                       hx::threading::currentThreadInfo());
    }));
  }
  static std::string bump(int count)
  {
    Child child({PS_TEST_INSTANCE_EXE, "--bump", std::to_string(count)});
    std::vector<std::string> groups;
    if (!child.waitForLine(Child::Output, std::regex("^bumped (.*)$"), &groups)) return "<nothing>";
    child.wait();
    return groups[1];
  }
  // Several check periods with the owner thread free.
  static void letChecksRun() { std::this_thread::sleep_for(std::chrono::milliseconds(8 * PsInfoNotifier::cCheckPeriodMs)); }
  int signalsSeen()
  {
    int seen = 0;
    EXPECT_TRUE(owner.run([&] { seen = counter.count; }));
    return seen;
  }
  bool observerIsShared()
  {
    bool shared = false;
    EXPECT_TRUE(owner.run([&] { shared = observer->isShared(); }));
    return shared;
  }

  sl::testing::QueueThread owner{"notifier owner"};
  boost::shared_ptr<PsInfoNotifier> observer;
  boost::shared_ptr<PsInfoNotifier> own;
  CrossThreadChangeCounter counter;
};

TEST_F(PsInfoNotifierTest, EarlierIncrementsAreNotSignalledLaterOnesOncePerCheck)
{
  ASSERT_EQ("shared", bump(10));
  makeObserver();
  letChecksRun();
  EXPECT_EQ(0, signalsSeen());

  // The owner thread is held while another process increments three times,
  // so that all three fall between two checks.
  auto release = std::make_shared<std::promise<void>>();
  std::shared_future<void> released = release->get_future().share();
  auto held = std::make_shared<std::promise<void>>();
  owner.thread().post(SmartPtr<hx::delegate::Foo_w_ArgsBase>(hx::delegate::wrap([released, held] {
    held->set_value();
    released.wait_for(std::chrono::seconds(60));
  })));
  held->get_future().wait();
  EXPECT_EQ("shared", bump(3));
  release->set_value();
  letChecksRun();
  EXPECT_EQ(1, signalsSeen());

  ASSERT_TRUE(owner.run([this] {
    own = PsInfoNotifier::createNotifier();
    own->notifySessionWide();
  }));
  ASSERT_TRUE(sl::testing::waitFor([&] { return signalsSeen() == 2; }));
}

TEST_F(PsInfoNotifierTest, ARecordIsListedByAnotherProcessRightAfterItsAnnouncement)
{
  makeObserver();
  ASSERT_TRUE(observerIsShared());
  // The command outlives every wait below: its end would remove the record.
  Child instance({PS_TEST_INSTANCE_EXE, "--finish", "IfCmdFinishes", "--uid", "listed-1", "/bin/sleep", "300"});
  ASSERT_TRUE(instance.waitForLine(Child::Output, std::regex("^listening ")));
  const std::set<PsInfo> found = PsInfo::findPsInfos(store());
  ASSERT_EQ(1u, found.size());
  EXPECT_EQ("listed-1", found.begin()->mId);
  EXPECT_EQ(instance.pid(), found.begin()->mPid);
  EXPECT_EQ("/bin/sleep", found.begin()->mPath);
  EXPECT_TRUE(found.begin()->isRunning());
  EXPECT_TRUE(sl::testing::waitFor([&] { return signalsSeen() >= 1; }, std::chrono::seconds(60)));

  instance.signal(SIGKILL);
  instance.wait();
  const std::set<PsInfo> afterKill = PsInfo::findPsInfos(store());
  ASSERT_EQ(1u, afterKill.size()) << "a killed instance cannot remove its record";
  EXPECT_FALSE(afterKill.begin()->isRunning());
}

TEST_F(PsInfoNotifierTest, TheLastDetachRemovesTheSegment)
{
  makeObserver();
  const std::string key = PsInfoNotifier::nativeKey().toStdString();
  ASSERT_TRUE(observerIsShared());
  const key_t systemKey = ::ftok(key.c_str(), 'Q');
  ASSERT_NE(-1, systemKey);
  const int segment = ::shmget(systemKey, 0, 0);
  ASSERT_NE(-1, segment);
  ASSERT_EQ("shared", bump(1));
  ASSERT_TRUE(owner.run([this] { observer.reset(); }));
  // The segment itself, not its key: on a busy machine another program's
  // segment may come to use the freed key at once.
  struct shmid_ds state {};
  EXPECT_EQ(-1, ::shmctl(segment, IPC_STAT, &state));
  EXPECT_FALSE(QFile::exists(QString::fromStdString(key)));
}

TEST_F(PsInfoNotifierTest, WithoutASegmentOnlyTheOwnProcessSeesChanges)
{
  // The data folder lies under a plain file: the key file cannot be made,
  // in this process or in the child, which inherits the setting.
  const std::filesystem::path blocker = std::filesystem::temp_directory_path() / "blocker";
  std::ofstream(blocker) << "a file, not a folder";
  const char* before = std::getenv("XDG_DATA_HOME");
  const std::string saved = before ? before : "";
  ::setenv("XDG_DATA_HOME", (blocker / "data").c_str(), 1);
  makeObserver();
  EXPECT_FALSE(observerIsShared());
  EXPECT_EQ("alone", bump(3));
  letChecksRun();
  EXPECT_EQ(0, signalsSeen());
  ASSERT_TRUE(owner.run([this] {
    own = PsInfoNotifier::createNotifier();
    own->notifySessionWide();
  }));
  EXPECT_TRUE(sl::testing::waitFor([&] { return signalsSeen() == 1; }));
  if (before) ::setenv("XDG_DATA_HOME", saved.c_str(), 1); else ::unsetenv("XDG_DATA_HOME");
}

}  // namespace
