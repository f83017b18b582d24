// The archiving pass over the local service program: the server time is the
// service's own clock ("utils::getServerTime"), held still and moved by the
// case, and each workmate is a supporter that the users' test program
// publishes, as a process of its own, with the log-on time the case chooses.
// A closed case leaves the list only within the workmates' log-on bounds,
// under UTC and under a zone with daylight saving, since the rules compare
// the case's local "lastmodified" stamp with the server times.
#include "domainmodel/inquiry/InquiriesAndArchiveUpdaterService.h"
#include "support/ChildProcess.h"
#include "support/SupporterPrograms.h"
#include "support/TimeZone.h"
#include "support/WorkmateBounds.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace {

using namespace application::dm;
using application::testing::Answer;
using application::testing::CountedUpdater;
using application::testing::DrivenClock;
using application::testing::SupporterKind;
using nsvc::test::ChildProcess;

class ArchivingOnServiceClock : public application::testing::SupporterPrograms {
protected:
  // `stampZone` matches the end of the zone's local stamps: the offset the
  // process took for the zone (summer or winter, as the clock stood when it
  // first asked).
  ArchivingOnServiceClock(const char* tz, std::int64_t startMs, const char* stampZone)
      : mTz(tz), mStartMs(startMs), mStampZone(stampZone)
  {
  }

  void SetUp() override
  {
    zone.emplace(mTz);
    SupporterPrograms::SetUp();
    if (HasFatalFailure()) return;
    me = logOn(first, "pc-s");
    ASSERT_TRUE(me);
    // From here the test process's wall clock stands still as well and
    // moves only with the service's clock: the service is set to the
    // program's reading, and both tell the same millisecond.
    stillClock.emplace();
    const std::int64_t program = programNow();
    ASSERT_GE(program, mStartMs);
    clock({{"stepMs", program - clock({})}});
    ASSERT_EQ(clock({}), programNow());
  }
  // The service's clock stands still at the start when the programs read
  // it.
  void beforeConnecting() override
  {
    const std::int64_t served = clock({{"freeze", true}});
    ASSERT_EQ(clock({{"stepMs", mStartMs - served}}), mStartMs);
  }
  void TearDown() override
  {
    stillClock.reset();
    onOwner([this] {
      if (mate && account) account->removedAvailableSupporter(*mate);
      mate.reset();
      me.reset();
    });
    if (publisher) {
      publisher->writeInput("quit\n");
      publisher->wait();
      publisher.reset();
    }
    SupporterPrograms::TearDown();
  }

  // The program's server time, in ms since 1970.
  std::int64_t programNow()
  {
    return on([&] {
      const hx::time::DateTime now = first.stack.rpc->currentServerTime();
      return now.seconds() * 1000 + now.milliseconds();
    });
  }
  // Both clocks move on to `ms`.
  void moveTo(std::int64_t ms)
  {
    const std::int64_t by = ms - programNow();
    ASSERT_GE(by, 0);
    const std::int64_t served = clock({{"stepMs", by}});
    DrivenClock::advanceMs(by);
    ASSERT_EQ(served, ms);
    ASSERT_EQ(programNow(), ms);
  }

  SmartPtr<Inquiry> closedCase()
  {
    const SmartPtr<Inquiry> inquiry = supportCase(first);
    if (inquiry) onOwner([&] { inquiry->close(); });
    return inquiry;
  }
  // The workmate, logged on at `logonMs` and available in the company. He
  // is a supporter the users' test program publishes; the program is
  // started for the first workmate and told each later log-on time.
  void workmate(std::int64_t logonMs)
  {
    if (!publisher) {
      publisher = std::make_unique<ChildProcess>(std::vector<std::string>{
          DISTRIBUTED_PUBLISHER_EXE, std::to_string(service->port("rpc")), "supporter", std::to_string(logonMs)});
      std::vector<std::string> groups;
      ASSERT_TRUE(publisher->waitForLine(ChildProcess::Output, std::regex("^published (\\S+)$"), &groups,
                                         std::chrono::seconds(20)))
          << publisher->text(ChildProcess::Output) << publisher->text(ChildProcess::Errors);
      Answer answer;
      onOwner([&] { first.facade->distributedDO_Repo()->find(groups[1], answer.onObject(), answer.onError()); });
      ASSERT_TRUE(answered(answer));
      onOwner([&] { mate = SmartPtr<Supporter>(answer.as<SupporterKind>().get()); });
      ASSERT_TRUE(on([&] { return bool(mate); })) << on([&] { return answer.error; });
      ASSERT_FALSE(on([&] { return mate->isMyself(); }));
    } else {
      const std::string told = "logon " + std::to_string(logonMs);
      publisher->writeInput(told + "\n");
      ASSERT_TRUE(publisher->waitForLine(ChildProcess::Output, std::regex("^" + told + " stored$")))
          << publisher->text(ChildProcess::Output);
    }
    // The program's copy shows the time the other program published.
    ASSERT_TRUE(sl::testing::waitFor([&] { return on([&] { return mate->logonTime().totalMs(); }) == logonMs; }));
    onOwner([&] { account->addAvailableSupporter(*mate); });
  }
  // The workmate goes offline: off the company's list.
  void workmateLeaves()
  {
    if (mate) onOwner([&] { account->removedAvailableSupporter(*mate); });
  }
  // One pass of the first program; its results.
  std::vector<hx::ErrorID> pass()
  {
    auto results = std::make_shared<std::vector<hx::ErrorID>>();
    onOwner([&] {
      first.facade->createLocalSingleton<InquiriesAndArchiveUpdaterService>(
          list, archive, account, me, InquiriesAndArchiveUpdaterService::Result([results](hx::ErrorID error) {
            results->push_back(error);
          }));
    });
    EXPECT_TRUE(sl::testing::waitFor([&] { return on([&] { return !results->empty(); }); }));
    EXPECT_TRUE(sl::testing::waitFor([&] { return on([] { return CountedUpdater::alive; }) == 0; }));
    return on([&] { return *results; });
  }
  bool archived(const std::string& identity)
  {
    return on([&] { return bool(archive->archivedInquiry(InquiryIdentity(identity))); });
  }

  // The workmates' log-on bounds, each on a case closed just before.
  void theBoundsHold()
  {
    for (const application::testing::WorkmateBound& row : application::testing::cWorkmateBounds) {
      SCOPED_TRACE(row.what);
      // Each case is closed in a second of its own, 250 ms into it.
      moveTo((programNow() / 1000 + 2) * 1000 + 250);
      const SmartPtr<Inquiry> inquiry = closedCase();
      ASSERT_TRUE(inquiry);
      const std::string identity = on([&] { return inquiry->getIdentity(); });
      ASSERT_TRUE(sl::testing::waitFor([&] { return listed(list, identity); }));
      // The stamp is the service's time of the closing, to the second,
      // whatever the zone its text was written in.
      const std::int64_t changed = on([&] { return inquiry->lastModified().totalMs(); });
      ASSERT_EQ(changed, programNow() / 1000 * 1000);
      const std::string stamp = on([&] { return inquiry->get(Inquiry::cLastModifiedKey); });
      ASSERT_TRUE(std::regex_search(stamp, std::regex(mStampZone))) << stamp;
      std::int64_t base = changed;
      if (row.logonAfterChange) {
        base = changed + *row.logonAfterChange;
        workmate(base);
        if (HasFatalFailure()) return;
      }
      // The local supporter logs on just now: he never counts.
      onOwner([&] { me->logonTime(DateTime(hx::time::DateTime((base + row.nowAfterLogon) / 1000, 0))); });
      moveTo(base + row.nowAfterLogon);
      if (HasFatalFailure()) return;
      EXPECT_EQ(pass(), (std::vector<hx::ErrorID>{hx::NoError}));
      EXPECT_TRUE(archived(identity));
      EXPECT_EQ(!listed(list, identity), row.removed);
      workmateLeaves();
    }
  }

  std::optional<application::testing::TimeZone> zone;
  std::optional<DrivenClock> stillClock;
  SmartPtr<Supporter> me;
  SmartPtr<Supporter> mate;
  std::unique_ptr<ChildProcess> publisher;

private:
  const char* mTz;
  std::int64_t mStartMs;
  const char* mStampZone;
};

class ArchivingOnServiceClockUtc : public ArchivingOnServiceClock {
protected:
  ArchivingOnServiceClockUtc() : ArchivingOnServiceClock("UTC0", 1700000000250, "Z\"\\]$") {}
};

// A summer instant of a zone with daylight saving: the local stamps carry
// an offset.
class ArchivingOnServiceClockDaylightSaving : public ArchivingOnServiceClock {
protected:
  ArchivingOnServiceClockDaylightSaving()
      : ArchivingOnServiceClock("CET-1CEST,M3.5.0,M10.5.0/3", 1719835200250, "\\+0[12]:00\"\\]$")
  {
  }
};

TEST_F(ArchivingOnServiceClockUtc, TheWorkmatesLogOnTimesBoundWhenAClosedCaseLeavesTheList) { theBoundsHold(); }

TEST_F(ArchivingOnServiceClockDaylightSaving, TheWorkmatesLogOnTimesBoundWhenAClosedCaseLeavesTheList)
{
  theBoundsHold();
}

}  // namespace
