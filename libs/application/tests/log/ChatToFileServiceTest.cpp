// The session log writer: a scripted session against golden files, postings
// that arrive late with an earlier time, the index (missing, empty, a
// second session, unreadable), paths that cannot be written, two processes
// adding a session at once, and a writer killed while it writes.
#include "domainmodel/log/ChatToFileService.h"

#include "LogCapture.h"
#include "domainmodel/session/ChatImpl.h"
#include "domainmodel/session/SessionCommentCollector.h"
#include "PersonTexts.h"
#include "StringUtils.h"
#include "xml/Document.h"
#include "service/DO_Repository.h"
#include "service/ServiceRepository.h"
#include "support/FakeRpcService.h"
#include "support/MainThreadQueue.h"
#include "support/SessionLogWorld.h"
#include "support/TimeZone.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace application::dm;
using application::testing::FakeRpcService;
using application::testing::logPosting;
using application::testing::MainThreadQueue;
using application::testing::posting;
using application::testing::scratchFolder;
using application::testing::SessionLogWorld;
using application::testing::TimeZone;
using application::testing::wellFormed;
using norvale::testing::LogCapture;

using application::testing::kCentralEurope;
const std::int64_t kStart = 1778137384;  // 2026-05-07 09:03:04 local

std::string readAll(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::string golden(const std::string& name) { return readAll(std::string(NORVALE_APPLICATION_GOLDEN_DIR) + "/" + name); }

std::size_t count(const std::string& text, const std::string& part)
{
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// The session of the golden file: every kind of entry, in handling order,
// one posting a step.
using Step = std::function<void(SessionLogWorld&)>;
std::vector<Step> scriptSteps()
{
  const std::int64_t t = kStart;
  std::vector<Step> steps;
  auto inquiry = [&steps](Posting p) { steps.push_back([p](SessionLogWorld& w) { w.inquiry->add(p); }); };
  auto chat = [&steps](Posting p) { steps.push_back([p](SessionLogWorld& w) { w.sessionChat->add(p); }); };
  inquiry(posting(CHAT, "Bernd", t - 60, {"-1"}, "Mein Drucker <druckt> \"nie\" & nie"));
  inquiry(logPosting(LOG_SESSION_START, t - 50, {"Anna Älter"}));
  inquiry(posting(COMMENT, "Anna Älter", t - 40, {"topic", "3", "egal", "-1"}, "Thema"));
  chat(logPosting(LOG_SESSION_START, t, {"Anna Älter", "ROLE_SUPPORTER"}));
  chat(logPosting(LOG_SESSION_PARTICIPANT_ADDED, t + 1, {"Anna Älter", "ROLE_SUPPORTER"}));
  chat(logPosting(LOG_SESSION_PARTICIPANT_ADDED, t + 2, {"Bernd <&> \"B\"", "ROLE_CLIENT"}));
  chat(posting(CHAT, "Bernd <&> \"B\"", t + 3, {"-1"}, "nicht im Protokoll"));
  chat(posting(COMMENT, "Anna Älter", t + 4, {"Fehlerbild", "3", "Drucker & Scanner €", "-1"}, "Fehlerbild"));
  chat(logPosting(LOG_FILE_TRANSFER_UPLOAD_START, t + 5, {"bericht.pdf", "Bernd"}));
  chat(logPosting(LOG_FILE_TRANSFER_UPLOAD_START, t + 6, {"bericht.pdf", "Bernd"}));
  chat(logPosting(LOG_FILE_TRANSFER_DOWNLOAD_START, t + 7, {"bericht.pdf", "Bernd"}));
  chat(logPosting(LOG_FILE_TRANSFER_FINISHED, t + 8, {"bericht.pdf", "Bernd"}));
  chat(logPosting(LOG_FILE_TRANSFER_FINISHED, t + 9, {"fremd.txt", "Bernd"}));
  chat(logPosting(LOG_FILE_TRANSFER_FINISHED_W_ERROR, t + 10, {"bericht.pdf", "Netz weg"}));
  chat(logPosting(LOG_FILE_TRANSFER_FINISHED, t + 11, {"bericht.pdf", "Bernd"}));
  chat(logPosting(LOG_SESSION_SYSTEM_INFO_FINISH, t + 12, {"Anna Älter", "info_1.nfo", "Bernd"}));
  chat(logPosting(LOG_RECORDING_STARTED, t + 13, {"0", "0", "film.swf", "film.html"}));
  chat(logPosting(LOG_RECORDING_STOPPED, t + 14, {"12", "3456", "film.swf", "film.html"}));
  chat(logPosting(static_cast<LogID>(54), t + 15, {"Werkzeug A", "https://ex.test/r?a=1&b=2", "Lieferant €"}));
  chat(logPosting(static_cast<LogID>(54), t + 16, {"Werkzeug B", "nur zwei"}));
  chat(logPosting(static_cast<LogID>(31), t + 17, {"Bernd"}));
  chat(logPosting(static_cast<LogID>(44), t + 18, {"Bernd"}));
  chat(logPosting(static_cast<LogID>(99), t + 19, {"Bernd"}));
  chat(logPosting(LOG_TOOL_DEPLOY_START, t + 20, {"Bernd", "diag.exe"}));
  chat(logPosting(LOG_SESSION_START, t + 21, {"Anna Älter", "ROLE_SUPPORTER"}));
  steps.push_back([t](SessionLogWorld& w) {
    w.session->duration = 1234;
    w.sessionChat->add(logPosting(LOG_SESSION_CLOSE, t + 22, {"Anna Älter"}));
  });
  return steps;
}

void script(SessionLogWorld& world)
{
  for (const Step& step : scriptSteps()) step(world);
}

class SessionLogFile : public ::testing::Test {
protected:
  TimeZone zone{kCentralEurope};
  MainThreadQueue main;
  std::string logs = scratchFolder("sessionlogs");
};

TEST_F(SessionLogFile, ScriptedSessionGivesTheGoldenLogAndIndex)
{
  LogCapture capture;
  SessionLogWorld world(logs, kStart);
  script(world);
  world.createWriter();
  main.drain();
  EXPECT_EQ(readAll(world.logFile()), golden("ScriptedSession.xml"));
  EXPECT_EQ(readAll(world.indexFile()), golden("ScriptedSessionIndex.xml"));
  EXPECT_TRUE(wellFormed(world.logFile()));
  EXPECT_TRUE(wellFormed(world.indexFile()));
  EXPECT_EQ(capture.linesWith("Unbekannter Transfer abgeschlossen!! fremd.txt").size(), 1u);
}

// The session's comments through the chat the session owns, as the session
// posts them: answered at the start, at the first guest and at the end, and
// the six facts of the case at the end. Each is filed in the log under its
// number in the session's comments, whatever its display kind.
TEST_F(SessionLogFile, EveryCommentOfTheSessionIsFiledUnderItsNumber)
{
  ::service::ServiceRepository services;
  SmartPtr<FakeRpcService> rpc(new FakeRpcService("home-a"));
  rpc->serverTime = DateTime(kStart + 30, 0);
  services.registerType("RpcService", SmartPtr<::service::Service>(rpc.get()));
  SmartPtr<ChatRecordOnServer> record(new ChatRecordOnServer());
  record->setIdentity("ChatRecordOnServer~s1");
  SmartPtr<CurrentPosting> current(new CurrentPosting());
  current->setIdentity("CurrentPosting~s1");
  SmartPtr<ChatImpl> sessionChat(new ChatImpl());
  sessionChat->setIdentity("Chat~s1");
  sessionChat->setServiceRepository(&services);
  sessionChat->set(current);
  sessionChat->set(record);
  sessionChat->onCreationDone();

  SessionLogWorld world(logs, kStart);
  world.createWriter(SmartPtr<Chat>(sessionChat.get()));
  sessionChat->postToLocalOnly("System", LogEvent{LOG_SESSION_START, {"Anna Älter", "ROLE_SUPPORTER"}});
  main.drain();

  SessionCommentCollector comments(SmartPtr<Chat>(world.inquiry.get()), SmartPtr<Chat>(sessionChat.get()), [] {});
  const std::pair<Comment, const char*> answered[] = {{Comment::createDefaultSessionStartComment(), "begonnen"},
                                                      {Comment::createDefaultFirstGuestComment(), "Gast da"},
                                                      {Comment::createDefaultSessionEndComment(), "erledigt"}};
  for (const auto& [comment, answer] : answered) {
    comments.replaceActive(comment);
    comments.addSessionCommentValue(comment.id, answer);
  }
  for (const Comment& fact : {Comment::createDefaultInquiryIDComment("4711"),
                              Comment::createDefaultInquiryClientIDComment("K-17"),
                              Comment::createDefaultInquiryCompanyComment("Muster & Co"),
                              Comment::createDefaultInquiryClientNameComment("Bernd"),
                              Comment::createDefaultInquiryDescriptionTitle("Drucker"),
                              Comment::createDefaultInquiryDescriptionContent("druckt nie")})
    comments.replaceActive(fact);
  comments.handleInvisibleCommentsByTiming(TIMING_SESSION_END);
  main.drain();

  const std::string log = readAll(world.logFile());
  const std::regex entry("<SessionDescription Name=\"([^\"]*)\" Description=\"([^\"]*)\" Index=\"([^\"]*)\"/>");
  std::vector<std::string> filed;
  for (auto at = std::sregex_iterator(log.begin(), log.end(), entry); at != std::sregex_iterator(); ++at)
    filed.push_back((*at)[1].str() + "|" + (*at)[2].str() + "|" + (*at)[3].str());
  EXPECT_EQ(filed, (std::vector<std::string>{"standard0|begonnen|0", "standard1|Gast da|1", "standard2|erledigt|2",
                                             "InquiryID|4711|10", "ClientID|K-17|11",
                                             "CompanyName|Muster &amp; Co|12", "ClientName|Bernd|13",
                                             "InquiryDescriptionTitle|Drucker|14",
                                             "InquiryDescriptionContent|druckt nie|15"}))
      << log;
  EXPECT_TRUE(wellFormed(world.logFile()));
  world.writer->onShutdownBegin();
  world.writer.reset();
  sessionChat->onShutdownBegin();
  main.drain();
}

TEST_F(SessionLogFile, PostingsArrivingOneByOneGiveTheSameLogAsAllAtOnce)
{
  SessionLogWorld world(logs, kStart);
  world.createWriter();
  main.drain();
  // Empty chats write nothing.
  EXPECT_FALSE(std::filesystem::exists(world.logFile()));
  script(world);
  main.drain();
  EXPECT_EQ(readAll(world.logFile()), golden("ScriptedSession.xml"));
}

ino_t inodeOf(const std::string& path)
{
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 ? status.st_ino : 0;
}

// A writer that gets the postings one by one, with a write after each,
// holds after every write the bytes of a writer whose every write prints
// the whole log (its file is gone before each change, so it cannot append):
// through header changes (start, repeated start, close with its duration),
// a posting arriving late with an earlier time, a file that someone else
// removed or changed in between. While only entries are added, the file is
// the same file, written in place.
TEST_F(SessionLogFile, EachChangeLeavesTheBytesOfTheWholePrint)
{
  std::vector<Step> steps = scriptSteps();
  const std::int64_t t = kStart;
  const std::size_t close = steps.size() - 1;
  steps.insert(steps.begin() + static_cast<long>(close), {
      [t](SessionLogWorld& w) { w.sessionChat->add(posting(CHAT, "Carla", t + 20, {"-1"}, "spät")); },
      [t](SessionLogWorld& w) {
        std::filesystem::remove(w.logFile());
        w.sessionChat->add(posting(CHAT, "Carla", t + 21, {"-1"}, "nach dem Löschen"));
      },
      [t](SessionLogWorld& w) {
        std::ofstream(w.logFile(), std::ios::app) << "<!-- fremd -->\n";
        w.sessionChat->add(posting(CHAT, "Carla", t + 21, {"-1"}, "nach fremder Änderung"));
      },
      [t](SessionLogWorld& w) { w.sessionChat->add(posting(CHAT, "Carla", t + 21, {"-1"}, "eins mehr")); },
  });
  SessionLogWorld appending(logs + "/a", kStart);
  SessionLogWorld whole(logs + "/b", kStart);
  appending.createWriter();
  whole.createWriter();
  main.drain();
  int inPlace = 0;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE(i);
    const ino_t before = inodeOf(appending.logFile());
    const std::string old = readAll(appending.logFile());
    steps[i](appending);
    std::filesystem::remove(whole.logFile());
    steps[i](whole);
    main.drain();
    const std::string expected = readAll(whole.logFile());
    ASSERT_FALSE(expected.empty());
    ASSERT_EQ(readAll(appending.logFile()), expected);
    // Only entries added: the file grew where its closing tags were.
    const std::string tail = "\t</Session>\n</SessionLog>\n\n";
    const bool disturbed = i == close + 1 || i == close + 2;
    if (!disturbed && old.size() > tail.size() && expected.compare(0, old.size() - tail.size(), old, 0, old.size() - tail.size()) == 0) {
      EXPECT_EQ(inodeOf(appending.logFile()), before);
      ++inPlace;
    }
  }
  EXPECT_GE(inPlace, 20);
  EXPECT_TRUE(wellFormed(appending.logFile()));
}

TEST_F(SessionLogFile, APostingThatArrivesLateWithAnEarlierTimeIsWrittenOnceAfterTheOthers)
{
  SessionLogWorld world(logs, kStart);
  world.createWriter();
  world.sessionChat->add(logPosting(LOG_SESSION_START, kStart, {"Anna Älter"}));
  world.sessionChat->add(posting(CHAT, "Anna Älter", kStart + 20, {"-1"}, "eins"));
  main.drain();
  // Another participant's posting, made earlier, reaches the record now.
  world.sessionChat->add(posting(CHAT, "Carla", kStart + 10, {"-1"}, "spät"));
  main.drain();
  world.sessionChat->add(posting(CHAT, "Anna Älter", kStart + 30, {"-1"}, "zwei"));
  main.drain();
  const std::string log = readAll(world.logFile());
  EXPECT_EQ(count(log, "Name=\"Carla\""), 1u);
  EXPECT_EQ(count(log, "Activity=\"Nachricht gesendet\""), 3u);
  const std::size_t first = log.find("DateTime=\"2026-05-07T09:03:24\"");
  const std::size_t late = log.find("Name=\"Carla\"");
  const std::size_t last = log.find("DateTime=\"2026-05-07T09:03:34\"");
  EXPECT_LT(first, late);
  EXPECT_LT(late, last);
}

std::string attributeOf(const xml::Node& node, const char* name)
{
  const xml::Attribute attribute = node.attribute(name);
  return attribute ? attribute.value() : "(missing)";
}

// Every person's text as the session owner's, a participant's and a note
// writer's name and as the note's text, stored as the chat input stores it:
// the log and the index stay well-formed and an XML reader gets the same
// characters back (the note in its stored form, which turns back into the
// text typed).
TEST_F(SessionLogFile, NamesAndNotesBeyondAsciiReadBackAsTheyWereWritten)
{
  for (const norvale::testing::PersonText& c : norvale::testing::cPersonTexts) {
    SCOPED_TRACE(c.what);
    SessionLogWorld world(scratchFolder("sessionlogs"), kStart);
    world.owner = SmartPtr<application::testing::LogOwner>(new application::testing::LogOwner(c.text, true));
    std::string stored;
    std::makeStringXMLConform(stored, c.text);
    world.inquiry->add(posting(CHAT, c.text, kStart - 60, {"-1"}, stored));
    world.sessionChat->add(logPosting(LOG_SESSION_START, kStart, {c.text, "ROLE_SUPPORTER"}));
    const std::string guest = "Gast " + c.text;
    world.sessionChat->add(logPosting(LOG_SESSION_PARTICIPANT_ADDED, kStart + 1, {guest, "ROLE_CLIENT"}));
    world.createWriter();
    main.drain();
    ASSERT_TRUE(wellFormed(world.logFile()));
    ASSERT_TRUE(wellFormed(world.indexFile()));

    xml::Document log;
    ASSERT_EQ(log.loadFile(world.logFile().c_str()), xml::Document::kOk);
    const xml::Node session = log.node().child("SessionLog").child("Session");
    ASSERT_TRUE(session);
    EXPECT_EQ(attributeOf(session, "HostName"), c.text);
    const xml::Node note = session.child("UserActivity");
    ASSERT_TRUE(note);
    EXPECT_EQ(attributeOf(note, "Type"), "InquiryNote");
    EXPECT_EQ(attributeOf(note, "Name"), c.text);
    EXPECT_EQ(attributeOf(note, "Activity"), stored);
    std::string typed;
    EXPECT_EQ(std::makeStringFromXMLConformToNormal(typed, attributeOf(note, "Activity")), c.text);
    const xml::Node owner = session.child("Participant");
    ASSERT_TRUE(owner);
    EXPECT_EQ(attributeOf(owner, "Name"), c.text);
    const xml::Node participant = owner.next("Participant");
    ASSERT_TRUE(participant);
    EXPECT_EQ(attributeOf(participant, "Name"), guest);
    const xml::Node joined = participant.next("UserActivity");
    ASSERT_TRUE(joined);
    EXPECT_EQ(attributeOf(joined, "Activity"), guest + " ist der Fernwartung beigetreten.");

    xml::Document index;
    ASSERT_EQ(index.loadFile(world.indexFile().c_str()), xml::Document::kOk);
    const xml::Node entry = index.node().child("SessionLog").child("SessionRef");
    ASSERT_TRUE(entry);
    EXPECT_EQ(attributeOf(entry, "HostName"), c.text);
  }
}

TEST_F(SessionLogFile, IndexIsCreatedRebuiltAndExtendedWithTheDeclarationFirst)
{
  const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  struct Case {
    const char* what;
    bool existsEmpty;
  };
  for (const Case c : {Case{"missing, with its folder", false}, Case{"empty", true}}) {
    const std::string folder = scratchFolder("sessionlogs") + "/not/yet";
    if (c.existsEmpty) {
      std::filesystem::create_directories(folder);
      std::ofstream(folder + "/sessions10.xml");
    }
    SessionLogWorld first(folder, kStart, "11111111");
    first.createWriter();
    first.sessionChat->add(logPosting(LOG_SESSION_START, kStart, {"Anna Älter"}));
    main.drain();
    // A second session in the same folder, in winter time.
    SessionLogWorld second(folder, kStart - 120 * 86400, "22222222");
    second.createWriter();
    second.sessionChat->add(logPosting(LOG_SESSION_START, kStart, {"Bernd"}));
    main.drain();
    const std::string index = readAll(first.indexFile());
    EXPECT_EQ(index.rfind(declaration, 0), 0u) << c.what;
    EXPECT_EQ(index, golden("TwoSessionsIndex.xml")) << c.what;
    EXPECT_TRUE(wellFormed(first.indexFile())) << c.what;
  }
}

TEST_F(SessionLogFile, AnIndexThatDoesNotParseIsLeftAsItIs)
{
  LogCapture capture;
  const std::string broken = "<SessionLog lang=\"de-DE\"><SessionRef HostName=\"x\"";
  std::filesystem::create_directories(logs);
  std::ofstream(logs + "/sessions10.xml") << broken;
  SessionLogWorld world(logs, kStart);
  world.createWriter();
  world.sessionChat->add(logPosting(LOG_SESSION_START, kStart, {"Anna Älter"}));
  main.drain();
  EXPECT_EQ(readAll(world.indexFile()), broken);
  EXPECT_EQ(capture.linesWith(world.indexFile()).size(), 1u);
  // The session's own log is written all the same.
  EXPECT_TRUE(wellFormed(world.logFile()));
}

TEST_F(SessionLogFile, AnUnwritablePathGivesTheErrorLinesAndTheLogCatchesUpLater)
{
  LogCapture capture;
  // The folder for session logs lies below a regular file.
  const std::string plain = logs + "/plain";
  std::ofstream(plain) << "a file";
  SessionLogWorld world(plain + "/logs", kStart);
  world.createWriter();
  world.sessionChat->add(logPosting(LOG_SESSION_START, kStart, {"Anna Älter"}));
  main.drain();
  EXPECT_EQ(capture.linesWith("Kann " + world.logFile() + " nicht zum schreiben des Sitzungsprotokolls öffnen!").size(),
            1u);
  EXPECT_EQ(capture.linesWith("Kann " + world.indexFile() + " nicht öffnen!").size(), 1u);

  // The path becomes writable; the session's folder is made again.
  std::filesystem::remove(plain);
  ASSERT_EQ(world.paths->createLogDirectory(), hx::NoError);
  world.sessionChat->add(posting(CHAT, "Bernd", kStart + 5, {"-1"}, "hallo"));
  main.drain();
  const std::string log = readAll(world.logFile());
  EXPECT_EQ(count(log, "<UserActivity "), 2u);
  EXPECT_EQ(count(log, "SessionID=\"12345678\""), 1u);
  EXPECT_TRUE(wellFormed(world.logFile()));
  // The missed index entry stays missed.
  EXPECT_FALSE(std::filesystem::exists(world.indexFile()));
}

TEST_F(SessionLogFile, MadeThroughTheRepositoryAsTheSessionMakesIt)
{
  ::service::ServiceRepository services;
  std::unique_ptr<application::service::DO_Repository> facade(
      application::service::DO_Repository::createIsolated_Repository(&services));
  facade->localRepo()->creator().registerType<ChatToFileService>();
  SessionLogWorld world(logs, kStart);
  world.writer = facade->createLocalSingleton<ChatToFileService>(
      world.paths,
      ChatToFileService::ChatPair(SmartPtr<Chat>(world.inquiry.get()), SmartPtr<Chat>(world.sessionChat.get())),
      SmartPtr<Session>(world.session.get()), SmartPtr<OwnerOfInquiryDescription>(world.owner.get()));
  ASSERT_TRUE(world.writer);
  EXPECT_EQ(world.writer->getType(), "ChatToFileService");
  EXPECT_EQ(world.writer->inquiryChat().get(), world.inquiry.get());
  EXPECT_EQ(world.writer->sessionChat().get(), world.sessionChat.get());
  world.sessionChat->add(logPosting(LOG_SESSION_START, kStart, {"Anna Älter"}));
  main.drain();
  const std::string log = readAll(world.logFile());
  EXPECT_EQ(count(log, "<Participant Name=\"Anna Älter\" Role=\"ROLE_SUPPORTER\"/>"), 1u);
  EXPECT_EQ(count(readAll(world.indexFile()), "<SessionRef "), 1u);
  world.writer->onShutdownBegin();
  // After the shutdown nothing more is written.
  world.sessionChat->add(posting(CHAT, "Bernd", kStart + 5, {"-1"}, "hallo"));
  main.drain();
  EXPECT_EQ(readAll(world.logFile()), log);
}

// A forked child that adds `sessions` sessions to the index of `logs`,
// starting when a byte arrives on `go`, on the test's main-thread queue
// (its copy in the child).
void addSessionsInChild(MainThreadQueue& queue, const std::string& logs, int first, int sessions, int go)
{
  char byte;
  if (::read(go, &byte, 1) != 1) ::_exit(3);
  for (int i = 0; i < sessions; ++i) {
    SessionLogWorld world(logs, kStart + first + i, std::to_string(first + i));
    world.createWriter();
    world.sessionChat->add(logPosting(LOG_SESSION_START, kStart, {"Host"}));
    queue.drain();
  }
  ::_exit(0);
}

TEST_F(SessionLogFile, TwoProcessesAddingSessionsAtOnceKeepEveryEntry)
{
  const int kEach = 30;
  std::filesystem::create_directories(logs);
  int go[2];
  ASSERT_EQ(::pipe(go), 0);
  pid_t children[2];
  for (int c = 0; c < 2; ++c) {
    children[c] = ::fork();
    ASSERT_GE(children[c], 0);
    if (children[c] == 0) addSessionsInChild(main, logs, 10000000 * (c + 1), kEach, go[0]);
  }
  ASSERT_EQ(::write(go[1], "gg", 2), 2);
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  ::close(go[0]);
  ::close(go[1]);
  const std::string index = readAll(logs + "/sessions10.xml");
  EXPECT_EQ(count(index, "<SessionRef "), 2u * kEach);
  for (int c = 0; c < 2; ++c)
    for (int i = 0; i < kEach; ++i)
      EXPECT_EQ(count(index, "SessionID=\"" + std::to_string(10000000 * (c + 1) + i) + "\""), 1u);
  EXPECT_TRUE(wellFormed(logs + "/sessions10.xml"));
}

TEST_F(SessionLogFile, AWriterKilledWhileWritingLeavesTheOldIndexWhole)
{
  // A large index, so that each rewrite takes long enough to be hit.
  std::string big = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<SessionLog lang=\"de-DE\">\n";
  for (int i = 0; i < 4000; ++i)
    big += "\t<SessionRef HostName=\"H\" StartTime=\"2026-01-01T00:00:00\" SessionID=\"" + std::to_string(i) +
           "\" StartTimeZoneOffset=\"3600\" SessionLink=\"a\\a.xml\"/>\n";
  big += "</SessionLog>\n\n";
  std::filesystem::create_directories(logs);
  std::ofstream(logs + "/sessions10.xml") << big;
  int go[2];
  ASSERT_EQ(::pipe(go), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) addSessionsInChild(main, logs, 50000000, 1000000, go[0]);
  ASSERT_EQ(::write(go[1], "g", 1), 1);
  // While it rewrites, every look at the index finds a whole one; then it
  // is killed wherever it is.
  const std::string end = "</SessionLog>\n\n";
  int looks = 0, partial = 0;
  for (const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
       std::chrono::steady_clock::now() < until; ++looks) {
    const std::string seen = readAll(logs + "/sessions10.xml");
    if (seen.size() < end.size() || seen.compare(seen.size() - end.size(), end.size(), end) != 0) ++partial;
  }
  ::kill(child, SIGKILL);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ::close(go[0]);
  ::close(go[1]);
  const std::string index = readAll(logs + "/sessions10.xml");
  EXPECT_TRUE(wellFormed(logs + "/sessions10.xml"));
  EXPECT_GE(count(index, "<SessionRef "), 4000u);
  EXPECT_EQ(index.substr(index.size() - end.size()), end);
  EXPECT_EQ(partial, 0) << "of " << looks << " looks";
}

}  // namespace
