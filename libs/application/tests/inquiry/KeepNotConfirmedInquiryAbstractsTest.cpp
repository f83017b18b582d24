// The keeper of unconfirmed summaries over the real configuration and the
// real one-time start (its agent file and autostart entry in the test's own
// HOME and XDG_CONFIG_HOME): which summaries are kept, the order of store,
// start and notification, a restart on the same settings, the confirmation
// callable from another thread, and stored texts that no longer read.
#include "domainmodel/inquiry/InquiryAbstractValue.h"
#include "domainmodel/inquiry/KeepNotConfirmedInquiryAbstracts.h"
#include "process/Autostart.h"
#include "process/unix/LaunchAgentFiles.h"
#include "support/ConfigurationWorld.h"
#include "support/LogCapture.h"
#include "support/SummaryValues.h"
#include "threading/Post.h"
#include "update/UpdateService.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace application::dm;
using application::testing::chatPosting;
using application::testing::fieldsOf;
using application::testing::fullSummary;
using Keeper = KeepNotConfirmedInquiryAbstracts;

// The update service the one-time start asks; it records and never answers.
class QuietUpdates : public ::service::UpdateService {
public:
  void findApps(tirem::COMPONENT_ROLE role, const Range&, const sl::Url& description, const ResultCallback&) override
  {
    asked.push_back(std::to_string(static_cast<int>(role)) + " " + description.toString());
  }
  void updateApps(tirem::COMPONENT_ROLE, const Range&, const sl::Url&, const ResultCallback&,
                  const ProgressCallback&) override
  {
  }
  void cancelUpdates() override {}
  std::vector<std::string> asked;
};

bool onceArmed()
{
  const bool agent = ::service::Autostart::isOnceEnabled();
  const bool entry = std::filesystem::exists(
      ::service::unix_layer::LaunchAgentFiles::desktopEntryPath(::service::Autostart::onceAgentFile()));
  EXPECT_EQ(agent, entry) << "the agent file and its autostart entry go together";
  return agent;
}

// One program's model: the configuration on the per-user settings, the
// product role and the keeper's creator.
struct KeeperProgram : application::testing::ConfigurationWorld {
  KeeperProgram()
  {
    services.registerType<QuietUpdates>();
    role(tirem::guest);
    facade->localRepo()->creator().registerType<Keeper>();
    make();
    facade->localRepo()->add(SmartPtr<DomainObject>(config.get()));
  }
  ~KeeperProgram()
  {
    if (kept) kept->onShutdownBegin();
    kept.reset();
  }
  // The keeper as the program asks for it, with its start check run.
  Keeper& keeper()
  {
    if (!kept) {
      kept = facade->instance<Keeper>();
      main.drain();
    }
    return *kept;
  }
  QuietUpdates& updates() { return *static_cast<QuietUpdates*>(services.instance<::service::UpdateService>().get()); }
  SmartPtr<Keeper> kept;
};

// What the keeper's change notification found when it arrived.
struct NotificationProbe : hx::delegate::CallBack {
  Keeper* keeper = nullptr;
  std::vector<std::string> seen;
  ~NotificationProbe() override { disconnect_all(); }
  void changed()
  {
    seen.push_back(std::to_string(keeper->abtracts().size()) + (onceArmed() ? " armed" : " off") +
                   (std::this_thread::get_id() == owner ? "" : " elsewhere"));
  }
  std::thread::id owner = std::this_thread::get_id();
};

// The one-time start finds the program to start beside the running one,
// which Qt names.
class KeepNotConfirmedInquiryAbstracts : public ::testing::Test {
protected:
  int argc = 1;
  char name[32] = "application_tests";
  char* argv[2] = {name, nullptr};
  QCoreApplication application{argc, argv};
};

SmartPtr<InquiryAbstractValue> summaryOf(ReasonOfInquiryCreation reason, int postings)
{
  SmartPtr<InquiryAbstractValue> summary(new InquiryAbstractValue());
  summary->reasonOfCreation = reason;
  for (int i = 0; i < postings; ++i)
    application::testing::enter(summary->chatRecord, chatPosting("Anna", application::testing::cCaseBegins + i, "x"));
  // The history does not count.
  application::testing::enter(summary->historyRecord, chatPosting("System", application::testing::cCaseBegins, "y"));
  return summary;
}

TEST(KeepNotConfirmedInquiryAbstractsRule, OnlyAnUntalkedRemoteHostAccessSessionIsNotShown)
{
  struct Case {
    ReasonOfInquiryCreation reason;
    int postings;
    bool shown;
  };
  const Case cases[] = {
      {SessionForRemoteHostAccess, 0, false},
      {SessionForRemoteHostAccess, 1, true},
      {EmptySessionForRemoteAccess_Or_Presentation, 0, true},
      {ClientCreatedSupportCase, 0, true},
      {Unknown_Reason, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.reason) + "/" + std::to_string(c.postings));
    EXPECT_EQ(Keeper::abstractShouldBeShown(summaryOf(c.reason, c.postings)), c.shown);
  }
}

TEST_F(KeepNotConfirmedInquiryAbstracts, TheOneTimeStartIsArmedExactlyWhileASummaryWaits)
{
  KeeperProgram program;
  Keeper& keeper = program.keeper();
  EXPECT_FALSE(keeper.hasAbtracts());
  EXPECT_FALSE(onceArmed());
  NotificationProbe probe;
  probe.keeper = &keeper;
  keeper.changeSignal().connect(&probe, &NotificationProbe::changed, hx::threading::currentThreadInfo());

  const UUID first = keeper.add(fullSummary());
  EXPECT_TRUE(onceArmed());
  // Asked for the program of this role at the configured update address.
  EXPECT_EQ(program.updates().asked,
            (std::vector<std::string>{"0 " + program.config->getGlobalUpdateAddress().toString()}));
  program.main.drain();
  const UUID second = keeper.add(summaryOf(ClientCreatedSupportCase, 1));
  EXPECT_TRUE(onceArmed());
  program.main.drain();

  keeper.confirmAbstract(first);
  EXPECT_TRUE(onceArmed()) << "one still waits";
  EXPECT_EQ(keeper.abtracts(), std::deque<UUID>{second});
  program.main.drain();
  keeper.confirmAbstract(second);
  EXPECT_FALSE(onceArmed());
  EXPECT_FALSE(keeper.hasAbtracts());
  program.main.drain();
  // Confirming what is not stored removes nothing and sets the start anew.
  ::service::Autostart::enableOnce(program.services, tirem::guest, "https://updates.example/u.xml");
  keeper.confirmAbstract(UUID("not-stored"));
  EXPECT_FALSE(onceArmed());
  program.main.drain();

  // Each notification came after its store and its start, on this thread.
  EXPECT_EQ(probe.seen, (std::vector<std::string>{"1 armed", "2 armed", "1 armed", "0 off", "0 off"}));
}

TEST_F(KeepNotConfirmedInquiryAbstracts, SummariesOutliveTheProgramWithEveryField)
{
  const SmartPtr<InquiryAbstractValue> one = fullSummary();
  const SmartPtr<InquiryAbstractValue> two = summaryOf(SessionForRemoteHostAccess, 2);
  two->companyName = "Zweite AG";
  UUID idOne, idTwo;
  {
    KeeperProgram program;
    idOne = program.keeper().add(one);
    idTwo = program.keeper().add(two);
    EXPECT_NE(idOne, idTwo);
    std::deque<UUID> listed = program.keeper().abtracts();
    std::sort(listed.begin(), listed.end());
    std::deque<UUID> both{idOne, idTwo};
    std::sort(both.begin(), both.end());
    EXPECT_EQ(listed, both);
  }
  KeeperProgram restarted;
  std::deque<UUID> listed = restarted.keeper().abtracts();
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_TRUE(onceArmed());
  for (const auto& [id, written] : {std::pair{idOne, one}, std::pair{idTwo, two}}) {
    const SmartPtr<InquiryAbstractValue> found = restarted.keeper().find(id);
    ASSERT_TRUE(found) << id;
    EXPECT_EQ(fieldsOf(*found), fieldsOf(*written));
  }
  EXPECT_FALSE(restarted.keeper().find(UUID("not-stored")));
}

TEST_F(KeepNotConfirmedInquiryAbstracts, TheConfirmationCallableRemovesOnceOnTheOwnersThread)
{
  KeeperProgram program;
  Keeper& keeper = program.keeper();
  const UUID confirmed = keeper.add(fullSummary());
  const UUID other = keeper.add(fullSummary());
  NotificationProbe probe;
  probe.keeper = &keeper;
  keeper.changeSignal().connect(&probe, &NotificationProbe::changed, hx::threading::currentThreadInfo());
  const boost::function<void()> close = keeper.confirmAbstractEvent(confirmed);

  std::thread([close] { close(); }).join();
  EXPECT_EQ(keeper.abtracts().size(), 2u) << "nothing runs on the calling thread";
  program.main.drain();
  EXPECT_EQ(keeper.abtracts(), std::deque<UUID>{other});
  close();
  program.main.drain();
  EXPECT_EQ(keeper.abtracts(), std::deque<UUID>{other});
  EXPECT_TRUE(onceArmed());
  EXPECT_EQ(probe.seen, (std::vector<std::string>{"1 armed", "1 armed"}));

  // After shutdown the callable does nothing.
  const boost::function<void()> late = keeper.confirmAbstractEvent(other);
  keeper.onShutdownBegin();
  late();
  program.main.drain();
  EXPECT_EQ(program.config->inquiryAbstracts(), std::deque<UUID>{other});
}

TEST_F(KeepNotConfirmedInquiryAbstracts, TheStartCheckRemovesEntriesThatNoLongerRead)
{
  struct Case {
    bool withReadable;
  };
  for (const Case c : {Case{false}, Case{true}}) {
    SCOPED_TRACE(c.withReadable);
    KeeperProgram program;
    const UUID broken = program.config->saveInquiryAbstractJson("[[\"1.5\",\"geheim\"]]");
    UUID readable;
    if (c.withReadable) readable = program.config->saveInquiryAbstract(fullSummary());
    // Armed by an earlier run.
    ::service::Autostart::enableOnce(program.services, tirem::guest, "https://updates.example/u.xml");
    ASSERT_TRUE(onceArmed());

    EXPECT_FALSE(program.config->loadInquiryAbstract(broken));

    norvale::testing::LogCapture log;
    Keeper& keeper = program.keeper();
    EXPECT_EQ(keeper.abtracts(), c.withReadable ? std::deque<UUID>{readable} : std::deque<UUID>{});
    EXPECT_EQ(onceArmed(), c.withReadable);
    const auto lines = log.linesWith(broken);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, 1);
    EXPECT_EQ(lines[0].text.find("geheim"), std::string::npos);
    if (c.withReadable) {
      EXPECT_TRUE(keeper.find(readable));
      EXPECT_TRUE(log.linesWith(readable).empty());
    }
    program.config->clearUserSettings();
  }
}

}  // namespace
