// The user implementation: the record with its stored versions, names and
// the same-user rule, the observer's view of the life sign, the renewal on
// the driven clock, the levelable state, joining and leaving inquiries with
// their log events, and the answers a person's decision turns into.
#include "TimeTestSupport.h"
#include "domainmodel/user/UserImpl.h"
#include "presentation/JsonMessage.h"
#include "startup/VersionInfo.h"
#include "support/ConfigurationWorld.h"
#include "support/LogCapture.h"
#include "support/MainThreadQueue.h"
#include "support/RemoteAnswers.h"
#include "support/SharedStore.h"
#include "support/UserWorld.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace application::dm;
using namespace application::testing;

class UserImplTest : public ::testing::Test {
protected:
  ~UserImplTest() override { main.drain(); }

  SmartPtr<LoggedOnUserKind> owned(const std::string& logon = "user1", const std::string& alias = std::string())
  {
    const SmartPtr<LoggedOnUserKind> user = a.createUser<LoggedOnUserKind>();
    user->logonName(logon);
    user->alias(alias);
    main.drain();
    return user;
  }

  MainThreadQueue main;
  SharedStore shared;
  UserProcess a{shared, "home-a"};
};

// ---- record -----------------------------------------------------------------

TEST_F(UserImplTest, StoredVersionsGateHostNameAndInquiryState)
{
  a.os->host = "old-host";
  const SmartPtr<LoggedOnUserKind> before = owned();
  before->currentLocalComputerInquiryState(4);
  const std::string oldRecord = before->asJsonString();
  a.os->host = "new-host";
  a.os->processSession = 9;
  const SmartPtr<LoggedOnUserKind> writer = owned("user2", "Anna");
  writer->currentLocalComputerInquiryState(16);
  writer->inquiryIdentity(InquiryIdentity("77"));
  writer->setSubLifeSign(LoggedOff);
  const std::string record = writer->asJsonString();

  struct Row {
    const char* version;
    const char* host;
    int state;
  };
  const Row rows[] = {
      {"1.1", "old-host", 4}, {"1.2", "new-host", 4}, {"1.5", "new-host", 16}, {"1.8", "new-host", 16},
      {"*", "new-host", 16},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.version);
    SmartPtr<LoggedOnUserKind> reader(new LoggedOnUserKind);
    ASSERT_TRUE(reader->fromJsonString(oldRecord, "1.8"));
    ASSERT_TRUE(reader->fromJsonString(record, row.version));
    EXPECT_EQ(reader->hostName(), row.host);
    EXPECT_EQ(reader->currentLocalComputerInquiryState(), row.state);
    // The twelve fields every version carries.
    EXPECT_EQ(reader->logonName(), "user2");
    EXPECT_EQ(reader->alias(), "Anna");
    EXPECT_EQ(reader->computerIdentity(), "Computer~pc1");
    EXPECT_EQ(reader->inquiryIdentity(), "Inquiry~77");
    EXPECT_EQ(reader->windowsSessionId(), 9);
    EXPECT_EQ(reader->storedLifeSign(), ActiveDesktop | LoggedOff);
    EXPECT_EQ(reader->levelableState(), writer->levelableState());
    EXPECT_EQ(reader->os(), tirem::osLinux);
  }
}

TEST_F(UserImplTest, TheOwnedUserPublishesItsSessionResourcesAddress)
{
  const SmartPtr<LoggedOnUserKind> user = owned();
  // The user's look-up made the holder, which made and published the
  // resource at once.
  const SmartPtr<LocalWindowsSessionResource> local = a.facade->findLocal<LocalWindowsSessionResource>();
  ASSERT_TRUE(local);
  ASSERT_TRUE(local->mResource);
  main.drain();
  SmartPtr<LoggedOnUserKind> reader(new LoggedOnUserKind);
  ASSERT_TRUE(reader->fromJsonString(user->asJsonString(), "1.8"));
  EXPECT_EQ(reader->resourceIdentity(), "home-a/WindowsSessionResource~2");
  EXPECT_EQ(reader->resourceIdentity(), local->mResource->getAddr());
}

TEST_F(UserImplTest, ABrokenOrShortRecordKeepsEveryValue)
{
  const SmartPtr<LoggedOnUserKind> writer = owned("user1", "Anna");
  const std::string good = writer->asJsonString();
  // Cut inside the twelve fields every version carries.
  const std::string cut = good.substr(0, good.find("Computer~pc1"));
  const std::string texts[] = {"", "nonsense", "[]", "[17]", cut, R"([["x","y",3,"r",0]])", "{\"a\":1}"};
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    SmartPtr<LoggedOnUserKind> reader(new LoggedOnUserKind);
    ASSERT_TRUE(reader->fromJsonString(good, "1.8"));
    EXPECT_NO_THROW(reader->fromJsonString(text, "1.8"));
    EXPECT_EQ(reader->asJsonString(), good);
  }
}

// A record unlike every text of the table below, so that a text read into
// a copy of it shows.
const char cBaseRecord[] =
    R"([["base","","Computer~base","",1,"",3,2,"","",true,"osWin32","base-host",5]])";

tirem::VersionInfo writerVersion(const std::string& version)
{
  tirem::VersionInfo writer;
  writer.initMin(version);
  return writer;
}

// The message's read of a record, the way to which a text the copy does
// not read itself is left.
void readThroughMessage(UserImpl& user, const std::string& text, const std::string& version)
{
  sl::JsonMessage message;
  message.reset(text);
  user.deserialize(message, writerVersion(version));
}

std::vector<std::string> lineTexts(const std::vector<norvale::testing::LogCapture::Line>& lines)
{
  std::vector<std::string> texts;
  for (const auto& line : lines) texts.push_back(line.text);
  return texts;
}

// The copy's own read of the written record against the message's, over a
// table of texts and versions: it takes exactly the written forms, reads
// each to what the message reads, with as many notifications, and leaves a
// text it does not take untouched, for the message to read or refuse as
// before, with the same values and warnings.
TEST_F(UserImplTest, TheOwnReadTakesTheWrittenFormAndReadsItAsTheMessageDoes)
{
  struct Case {
    std::string text;
    const char* version;
    bool direct;  // taken by the copy's own read
  };
  const std::string head = R"([["user1","Anna","Computer~pc1","home-a/WindowsSessionResource~2",2,"Inquiry~77",9,)"
                           R"(65537,"3f2504e0-4f89-41d3-9a0c-0305e82c3301","",false,"osLinux")";
  const std::string current = head + R"(,"host1",16]])";
  const std::string withHost = head + R"(,"host1"]])";
  const std::string twelve = head + "]]";
  const Case cases[] = {
      {current, "1.8", true},
      {current, "*", true},
      {current, "1.5", true},
      {withHost, "1.2", true},
      {withHost, "1.4.9", true},
      {twelve, "1.1", true},
      {twelve, "", true},
      {current + " and more", "1.8", true},
      {R"([["u\"s\\er\u0041\/","A\nB\t","Computer~pc1","R~1",0,"",0,0,"","",true,"osMacOSx","h",0]])", "1.8", true},
      {R"([["u","a","Computer~pc1","R~1",4294967298,"Inquiry~1",-4294967297,2147483648,"","",true,"osNoSuchOs",)"
       R"("h",-1]])",
       "1.8", true},
      {R"([["u","a","","",999999999999999999,"",-999999999999999999,0,"","",false,"osDontCare","",0]])", "1.8",
       true},
      // Left to the message: more or fewer values than the version reads,
      // other spellings and kinds of values, other layouts, no JSON.
      {current, "1.2", false},
      {current, "1.1", false},
      {withHost, "1.8", false},
      {twelve, "1.8", false},
      {head + R"(,"host1",16,"extra"]])", "1.8", false},
      {current.substr(0, current.size() - 1) + R"(,"more"])", "1.8", false},
      {head + R"(,"host1",1000000000000000000]])", "1.8", false},
      {head + R"(,"host1",16.0]])", "1.8", false},
      {head + R"(,"host1",1e1]])", "1.8", false},
      {head + R"(,"host1","16"]])", "1.8", false},
      {head + R"(,null,16]])", "1.8", false},
      {R"([["u","a","c","r",2,"i",9,1,"","",1,"osLinux","h",0]])", "1.8", false},
      {R"([[ "u","a","c","r",2,"i",9,1,"","",true,"osLinux","h",0]])", "1.8", false},
      {R"([["u","a","c","r",02,"i",9,1,"","",true,"osLinux","h",0]])", "1.8", false},
      {"[[\"u\x01\",\"a\",\"c\",\"r\",2,\"i\",9,1,\"\",\"\",true,\"osLinux\",\"h\",0]]", "1.8", false},
      {R"([["u\u00e4","a","c","r",2,"i",9,1,"","",true,"osLinux","h",0]])", "1.8", false},
      {current.substr(1, current.size() - 2), "1.8", false},
      {current.substr(0, current.size() - 2), "1.8", false},
      {"[[[" + current.substr(2, current.size() - 3) + R"(,"CompanyAccount~x","n","e","p","a","",6]])", "1.8", false},
      {"", "1.8", false},
      {"nonsense", "1.8", false},
      {"[]", "1.8", false},
      {"[[]]", "1.8", false},
      {R"({"a":1})", "1.8", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text + " as of " + c.version);
    SmartPtr<LoggedOnUserKind> direct(new LoggedOnUserKind);
    SmartPtr<LoggedOnUserKind> message(new LoggedOnUserKind);
    SmartPtr<LoggedOnUserKind> whole(new LoggedOnUserKind);
    for (const auto& copy : {direct, message, whole}) ASSERT_TRUE(copy->fromJsonString(cBaseRecord, "1.8"));
    const std::string base = direct->asJsonString();
    main.drain();
    ChangeCounter directChanges, messageChanges;
    direct->changeSignal().connect(&directChanges, &ChangeCounter::changed);
    message->changeSignal().connect(&messageChanges, &ChangeCounter::changed);

    const bool taken = direct->readWrittenForm(c.text, writerVersion(c.version));
    norvale::testing::LogCapture log;
    readThroughMessage(*message, c.text, c.version);
    const std::vector<std::string> messageWarnings = lineTexts(log.take());
    EXPECT_TRUE(whole->fromJsonString(c.text, c.version));
    EXPECT_EQ(lineTexts(log.take()), messageWarnings);
    main.drain();

    EXPECT_EQ(taken, c.direct);
    EXPECT_EQ(whole->asJsonString(), message->asJsonString());
    if (taken) {
      EXPECT_EQ(direct->asJsonString(), message->asJsonString());
      EXPECT_EQ(directChanges.deliveries, messageChanges.deliveries);
      EXPECT_TRUE(messageWarnings.empty());
    } else {
      EXPECT_EQ(direct->asJsonString(), base);
      EXPECT_EQ(directChanges.deliveries, 0);
    }
    directChanges.disconnect_all();
    messageChanges.disconnect_all();
  }
}

TEST_F(UserImplTest, DisplayNameAndLogonPath)
{
  struct Row {
    const char* logon;
    const char* alias;
    const char* display;
    const char* path;
  };
  const Row rows[] = {
      {"user1", "", "user1 (host1)", "pc1/user1"},
      {"user1", "Anna Support", "Anna Support", "pc1/user1"},
      {"", "", " (host1)", "pc1/"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.display);
    const SmartPtr<LoggedOnUserKind> user = owned(row.logon, row.alias);
    EXPECT_EQ(user->displayName(), row.display);
    EXPECT_EQ(user->logonPath(), row.path);
  }
}

TEST_F(UserImplTest, TheSameUserByComputerKindLogonPathAndSession)
{
  struct Side {
    bool supporter;
    const char* computer;
    const char* logon;
    int session;
  };
  struct Row {
    Side one, other;
    bool same;
  };
  const Row rows[] = {
      {{false, "pc1", "user1", 3}, {false, "pc1", "user1", 3}, true},
      {{false, "pc1", "user1", 3}, {false, "pc1", "user2", 3}, true},
      {{false, "pc1", "user1", 3}, {false, "pc1", "user1", 4}, true},
      {{false, "pc1", "user1", 3}, {false, "pc1", "user2", 4}, false},
      {{false, "pc1", "user1", 3}, {false, "pc2", "user1", 3}, false},
      {{true, "pc1", "user1", 3}, {true, "pc1", "user2", 3}, false},
      {{true, "pc1", "user1", 3}, {true, "pc1", "user1", 4}, false},
      {{true, "pc1", "user1", 3}, {true, "pc1", "user1", 3}, true},
      {{true, "pc1", "user1", 3}, {false, "pc1", "user1", 3}, false},
  };
  auto make = [&](const Side& side) -> SmartPtr<UserImpl> {
    a.os->processSession = side.session;
    SmartPtr<UserImpl> user;
    if (side.supporter)
      user = SmartPtr<UserImpl>(a.createUser<SupporterKind>(side.computer).get());
    else
      user = SmartPtr<UserImpl>(a.createUser<LoggedOnUserKind>(side.computer).get());
    user->logonName(side.logon);
    return user;
  };
  for (const Row& row : rows) {
    const SmartPtr<UserImpl> one = make(row.one);
    const SmartPtr<UserImpl> other = make(row.other);
    SCOPED_TRACE(one->logonPath() + " " + std::to_string(one->windowsSessionId()) + " / " + other->logonPath() +
                 " " + std::to_string(other->windowsSessionId()));
    EXPECT_EQ(one->isSameUser(SmartPtr<User>(other.get())), row.same);
    EXPECT_EQ(other->isSameUser(SmartPtr<User>(one.get())), row.same);
  }
  EXPECT_FALSE(make(rows[0].one)->isSameUser(SmartPtr<User>()));
}

// ---- life sign ----------------------------------------------------------------

TEST(UserObserverView, TheObservationCorrectsTheStoredSign)
{
  constexpr std::uint32_t entry = DistributedDO_Base::ENTRY_ALIVE;
  constexpr std::uint32_t home = DistributedDO_Base::HOME_ALIVE;
  constexpr std::uint32_t subscribed = DistributedDO_Base::UP_TO_DATE;
  struct Row {
    LifeSignOfUser stored;
    std::uint32_t observation;
    LifeSignOfUser seen;
  };
  const Row rows[] = {
      {ActiveDesktop, entry | home | subscribed, ActiveDesktop},
      {SecurityScreen, entry | home | subscribed, SecurityScreen},
      // The owner went offline after marking LoggedOff under main sign 1.
      {ActiveDesktop | LoggedOff, entry | subscribed, Disconnected | HomeOffline | LoggedOff},
      {ActiveDesktop, entry | home, NotSubscribed},
      {LoginScreen | LoginScreenDetail1, entry | home, NotSubscribed},
      {ActiveDesktop, home | subscribed, Disconnected | ValueMissing},
      {ActiveDesktop, 0, Disconnected | HomeOffline | ValueMissing},
      {Disconnected | Reboot, entry | subscribed, Disconnected | Reboot | HomeOffline},
      {Disconnected | Reboot, entry | home, NotSubscribed},
  };
  MainThreadQueue main;
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::Message() << std::hex << row.stored << " observed " << row.observation);
    SmartPtr<LoggedOnUserKind> copy(new LoggedOnUserKind);
    copy->setForeign(true);
    copy->setSyncState(row.observation);
    copy->setMainLifeSign(row.stored & cMainLifeSignMask);
    copy->setSubLifeSign(row.stored & ~cMainLifeSignMask);
    EXPECT_EQ(copy->lifeSign(), row.seen);
    EXPECT_EQ(copy->storedLifeSign(), row.stored) << "the view is never stored";
  }
  SmartPtr<LoggedOnUserKind> own(new LoggedOnUserKind);
  own->setSyncState(0);
  own->setSubLifeSign(LoggedOff);
  EXPECT_EQ(own->lifeSign(), ActiveDesktop | LoggedOff) << "the owner's own view is its stored sign";
}

TEST(UserObserverView, AliveAndDialogsByTheStoredMainSign)
{
  struct Row {
    std::uint32_t main;
    bool alive, dialogs;
  };
  const Row rows[] = {{ActiveDesktop, true, true},
                      {SecurityScreen, true, false},
                      {LoginScreen, false, false},
                      {Disconnected, false, false},
                      {NotSubscribed, false, false}};
  MainThreadQueue main;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.main);
    SmartPtr<LoggedOnUserKind> user(new LoggedOnUserKind);
    user->setMainLifeSign(row.main);
    user->setSubLifeSign(LoggedOff);
    EXPECT_EQ(user->isAlive(), row.alive);
    EXPECT_EQ(user->canShowDialogs(), row.dialogs);
  }
}

// ---- renewal ----------------------------------------------------------------

TEST_F(UserImplTest, TheRenewalRunsAtOnceThenEverySecondOfTheDrivenClock)
{
  hx::time::testing::FakeWallClock clock;
  const SmartPtr<LoggedOnUserKind> user = a.createUser<LoggedOnUserKind>();
  EXPECT_EQ(a.os->desktopQuestions, 0) << "the first renewal waits for the queue";
  main.drain();
  EXPECT_EQ(a.os->desktopQuestions, 1);
  clock.advance(999'000);
  user->poll();
  main.drain();
  EXPECT_EQ(a.os->desktopQuestions, 1);
  clock.advance(1'000);
  user->poll();
  EXPECT_EQ(a.os->desktopQuestions, 2);
  for (int second = 0; second < 5; ++second) {
    clock.advance(1'000'000);
    user->poll();
    user->poll();
  }
  EXPECT_EQ(a.os->desktopQuestions, 7) << "one renewal per second, however often it is polled";
}

TEST_F(UserImplTest, AsteadyStatePublishesNothing)
{
  hx::time::testing::FakeWallClock clock;
  const SmartPtr<LoggedOnUserKind> user = owned();
  main.drain();
  shared.calls().clear();
  ChangeCounter changes;
  user->changeSignal().connect(&changes, &ChangeCounter::changed);
  for (int second = 0; second < 30; ++second) {
    clock.advance(1'000'000);
    user->poll();
    main.drain();
  }
  EXPECT_EQ(a.os->desktopQuestions, 31);
  EXPECT_EQ(changes.deliveries, 0);
  EXPECT_TRUE(shared.callsOf("home-a").empty());
  a.os->inputDesktop = 0;
  clock.advance(1'000'000);
  user->poll();
  main.drain();
  EXPECT_EQ(user->storedLifeSign(), SecurityScreen);
  EXPECT_EQ(changes.deliveries, 1);
  EXPECT_FALSE(shared.callsOf("home-a").empty()) << "the change is published";
  changes.disconnect_all();
}

TEST_F(UserImplTest, TheRenewedMainSignFollowsTheDesktops)
{
  struct Row {
    unsigned desktops;
    unsigned input;
    std::uint32_t main;
    int questions;  // of the session's desktops, per renewal
  };
  const Row rows[] = {
      {2, 2, ActiveDesktop, 1}, {2, 0, SecurityScreen, 1}, {3, 2, ActiveDesktop, 1}, {1, 2, ActiveDesktop, 2},
      {1, 1, SecurityScreen, 2}, {0, 2, LoginScreen, 2}, {4, 2, LoginScreen, 2},
  };
  const SmartPtr<LoggedOnUserKind> user = owned();
  user->setSubLifeSign(LoggedOff);
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::Message() << row.desktops << " " << row.input);
    a.os->desktops = row.desktops;
    a.os->inputDesktop = row.input;
    const int before = a.os->desktopQuestions;
    user->tick();
    EXPECT_EQ(user->storedLifeSign(), row.main | LoggedOff) << "the quit mark stays through renewals";
    EXPECT_EQ(a.os->desktopQuestions - before, row.questions);
  }
}

TEST_F(UserImplTest, TheRenewalFollowsTheSessionAndTheConsole)
{
  a.os->processSession = 5;
  a.os->consoleSession = 5;
  const SmartPtr<LoggedOnUserKind> user = owned();
  EXPECT_EQ(user->windowsSessionId(), 5);
  EXPECT_TRUE(user->isInConsoleWindowsSession());
  ChangeCounter changes;
  user->changeSignal().connect(&changes, &ChangeCounter::changed);
  a.os->processSession = 6;
  a.os->consoleSession = 1;
  user->tick();
  main.drain();
  EXPECT_EQ(user->windowsSessionId(), 6);
  EXPECT_FALSE(user->isInConsoleWindowsSession());
  EXPECT_EQ(changes.deliveries, 1);
  changes.disconnect_all();
}

TEST_F(UserImplTest, TheLevelableStateAtCreation)
{
  struct Row {
    bool system, admin, group;
    UAC_Level_State state;
  };
  const Row rows[] = {
      {true, true, true, SystemRights_Active},   {true, false, false, SystemRights_Active},
      {false, true, true, AdminRights_Active},   {false, true, false, AdminRights_Active},
      {false, false, true, Levelable_by_Myself}, {false, false, false, Missing_Privileges},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::Message() << row.system << row.admin << row.group);
    a.os->system = row.system;
    a.os->admin = row.admin;
    a.os->adminGroup = row.group;
    const SmartPtr<LoggedOnUserKind> user = owned();
    EXPECT_EQ(user->levelableState(), row.state);
    a.os->system = !row.system;
    user->tick();
    EXPECT_EQ(user->levelableState(), row.state) << "evaluated only at creation";
  }
}

TEST_F(UserImplTest, TheComputerUuidFollowsTheConfiguration)
{
  a.config->setComputerIdentity(ComputerIdentity("first"), "s1");
  const SmartPtr<LoggedOnUserKind> user = owned();
  EXPECT_EQ(user->computerUUID(), "first");
  a.config->setComputerIdentity(ComputerIdentity("second"), "s2");
  main.drain();
  EXPECT_EQ(user->computerUUID(), "second");
}

// ---- joining and leaving --------------------------------------------------------

class Joining : public UserImplTest {
protected:
  Joining()
  {
    a.facade->setInquiryRdModelProjectionMaker([this](const InquiryIdentity& identity,
                                                      const application::service::DO_Repository::RdModelSuccess& success,
                                                      const application::service::DO_Repository::Failure& failure) {
      if (makerError != hx::NoError) return failure(makerError);
      success(model(identity));
    });
  }
  SmartPtr<FakeRdModel> model(const std::string& identity)
  {
    SmartPtr<FakeRdModel>& made = models[identity];
    if (!made) {
      made = new FakeRdModel;
      made->id.assign(identity);
      SmartPtr<FakeInquiry> inquiry(new FakeInquiry);
      inquiry->setIdentity(identity);
      inquiry->journal = &journal;
      made->live = SmartPtr<Inquiry>(inquiry.get());
      inquiries[identity] = inquiry;
    }
    return made;
  }

  hx::ErrorID makerError = hx::NoError;
  std::map<std::string, SmartPtr<FakeRdModel>> models;
  std::map<std::string, SmartPtr<FakeInquiry>> inquiries;
  std::vector<std::string> journal;
};

TEST_F(Joining, AJoinLogsTheParticipantThenAttendsAndAnswersEmpty)
{
  const SmartPtr<LoggedOnUserKind> user = owned("user1", "Anna");
  Answers answers;
  user->joinInquiry("home-b", InquiryIdentity("1"), answers.onResult(), answers.onError());
  main.drain();
  EXPECT_EQ(a.log.events, (std::vector<std::string>{"6 Anna"}));
  EXPECT_EQ(journal, (std::vector<std::string>{"Inquiry~1: attend " + user->getIdentity()}));
  EXPECT_EQ(answers.got, (std::vector<std::string>{"result []"}));

  Answers agreed;
  user->joinInquiry_w_AgbsAccepted(InquiryIdentity("2"), agreed.onResult(), agreed.onError());
  main.drain();
  EXPECT_EQ(a.log.events, (std::vector<std::string>{"6 Anna", "6 Anna", "10 Anna"}));
  EXPECT_EQ(agreed.got, (std::vector<std::string>{"result []"}));
}

TEST_F(Joining, TheInquiryAlreadyAttendedAnswersEmptyAndWritesNothing)
{
  const SmartPtr<LoggedOnUserKind> user = owned();
  a.attend(SmartPtr<InquiryRdModelProjection>(model("Inquiry~1").get()), SmartPtr<User>(user.get()));
  Answers answers;
  user->joinInquiry("home-b", InquiryIdentity("1"), answers.onResult(), answers.onError());
  main.drain();
  EXPECT_EQ(answers.got, (std::vector<std::string>{"result []"}));
  EXPECT_TRUE(a.log.events.empty());
  EXPECT_TRUE(journal.empty());
}

TEST_F(Joining, SwitchingLeavesTheOldInquiryFirst)
{
  struct Row {
    bool oldIsNew;
    const char* leftEvent;
  };
  for (const Row row : {Row{false, "8 user1 (host1)"}, Row{true, "7 user1 (host1)"}}) {
    SCOPED_TRACE(row.leftEvent);
    a.log.events.clear();
    journal.clear();
    const SmartPtr<LoggedOnUserKind> user = owned();
    const SmartPtr<FakeRdModel> old = model(row.oldIsNew ? "Inquiry~new" : "Inquiry~old");
    old->fresh = row.oldIsNew;
    a.attend(SmartPtr<InquiryRdModelProjection>(old.get()), SmartPtr<User>(user.get()));
    Answers answers;
    user->joinInquiry("home-b", InquiryIdentity("2"), answers.onResult(), answers.onError());
    main.drain();
    EXPECT_EQ(a.log.events, (std::vector<std::string>{row.leftEvent, "6 user1 (host1)"}));
    EXPECT_EQ(journal, (std::vector<std::string>{old->id + ": leave " + user->getIdentity(),
                                                 "Inquiry~2: attend " + user->getIdentity()}));
    EXPECT_EQ(answers.got, (std::vector<std::string>{"result []"}));
  }
}

TEST_F(Joining, ErrorsPassThroughUnchanged)
{
  const SmartPtr<LoggedOnUserKind> user = owned();
  makerError = hx::sl_ObjectIsFinishing;
  Answers noModel;
  user->joinInquiry("home-b", InquiryIdentity("1"), noModel.onResult(), noModel.onError());
  Answers noModelLeave;
  user->leaveInquiry(InquiryIdentity("1"), noModelLeave.onResult(), noModelLeave.onError());
  main.drain();
  EXPECT_EQ(noModel.got, (std::vector<std::string>{code(hx::sl_ObjectIsFinishing)}));
  EXPECT_EQ(noModelLeave.got, (std::vector<std::string>{code(hx::sl_ObjectIsFinishing)}));
  EXPECT_TRUE(a.log.events.empty());

  makerError = hx::NoError;
  model("Inquiry~3");
  inquiries["Inquiry~3"]->attendAnswer = hx::dm_TooManyParticipants;
  inquiries["Inquiry~3"]->leaveAnswer = hx::hx_DoesNotExists;
  Answers full;
  user->joinInquiry("home-b", InquiryIdentity("3"), full.onResult(), full.onError());
  Answers notThere;
  user->leaveInquiry(InquiryIdentity("3"), notThere.onResult(), notThere.onError());
  main.drain();
  EXPECT_EQ(full.got, (std::vector<std::string>{code(hx::dm_TooManyParticipants)}));
  EXPECT_EQ(notThere.got, (std::vector<std::string>{code(hx::hx_DoesNotExists)}));
  EXPECT_EQ(a.log.events, (std::vector<std::string>{"6 user1 (host1)", "8 user1 (host1)"}));
}

TEST_F(Joining, ALeaveLogsByTheInquirysNewness)
{
  const SmartPtr<LoggedOnUserKind> user = owned();
  model("Inquiry~4")->fresh = true;
  Answers answers;
  user->leaveInquiry(InquiryIdentity("4"), answers.onResult(), answers.onError());
  main.drain();
  EXPECT_EQ(a.log.events, (std::vector<std::string>{"7 user1 (host1)"}));
  EXPECT_EQ(journal, (std::vector<std::string>{"Inquiry~4: leave " + user->getIdentity()}));
  EXPECT_EQ(answers.got, (std::vector<std::string>{"result []"}));
}

// The same joins and leaves with the facade's own read-model factory: an
// inquiry the store lacks ends both in the factory's error, unchanged, and
// nothing is logged.
TEST_F(UserImplTest, WithTheFacadesReadModelFactoryItsErrorPassesThroughUnchanged)
{
  const SmartPtr<LoggedOnUserKind> user = owned();
  std::vector<hx::ErrorID> direct;
  a.facade->createInquiryRdModelProjection(
      InquiryIdentity("Inquiry~1"), [](const SmartPtr<InquiryRdModelProjection>&) {},
      [&direct](hx::ErrorID error) { direct.push_back(error); });
  main.drain();
  ASSERT_EQ(direct.size(), 1u);
  ASSERT_NE(direct.front(), hx::NoError);
  Answers joined;
  user->joinInquiry("home-b", InquiryIdentity("1"), joined.onResult(), joined.onError());
  Answers left;
  user->leaveInquiry(InquiryIdentity("1"), left.onResult(), left.onError());
  main.drain();
  EXPECT_EQ(joined.got, (std::vector<std::string>{code(direct.front())}));
  EXPECT_EQ(left.got, (std::vector<std::string>{code(direct.front())}));
  EXPECT_TRUE(a.log.events.empty());
}

// ---- answers ----------------------------------------------------------------

TEST(UserAnswers, EachAnswerEndsWithTheClosingCode)
{
  const std::string closing = code(hx::hx_CanceldSubscription);
  struct Row {
    int answer;
    std::string first;
  };
  const Row rows[] = {
      {0, "result []"},
      {1, code(hx::hx_UserCanceldAction)},
      {2, code(hx::sl_TimeOut)},
      {3, code(hx::hx_UserCanceldAction)},
      {4, code(hx::sl_WrongState)},
      {7, code(hx::hx_UserCanceldAction)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.answer);
    Answers answers;
    UserImpl::forewardUserAnswer(static_cast<User::UserAnswer>(row.answer), answers.onResult(), answers.onError());
    EXPECT_EQ(answers.got, (std::vector<std::string>{row.first, closing}));
  }
}

}  // namespace
