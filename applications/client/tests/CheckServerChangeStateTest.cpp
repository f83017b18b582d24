// The server-change state at the customer module's start: a move between
// the service's servers, the second service's server and a customer's own
// server asks the user (take over, keep, cancel or close), every other
// "gateway" option is taken over silently and an incomplete stored server
// is repaired; an answer after the state was left does nothing.
#pragma push_macro("emit")
#undef emit
#include "command_line/commandLineInterface.h"
#include "domainmodel/impl/Configuration_w_Qt.h"
#pragma pop_macro("emit")
#include "support/StateMachineWorld.h"

#include "applet/CheckServerChangeState.h"

#include <QLabel>
#include <QPointer>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace client::testing;
using namespace application;
using Hosts = dm::Configuration_w_Qt::ServerHosts;

// The deployment's hosts for the test, restored afterwards.
class KnownHosts {
public:
  KnownHosts() : mSaved(dm::Configuration_w_Qt::serverHosts())
  {
    dm::Configuration_w_Qt::setServerHosts(Hosts{{"main-a.test", "main-b.test", "main-c.test"}, "second.test"});
  }
  ~KnownHosts() { dm::Configuration_w_Qt::setServerHosts(mSaved); }

private:
  Hosts mSaved;
};

// The customer module started with `gateway` (none when empty) and the
// stored server `stored`, entering the server-change check.
struct ServerChangeWorld : KnownHosts, ClientWorld {
  ServerChangeWorld(const std::string& stored, const std::string& gateway)
      : ClientWorld(withServer(stored)),
        options(gateway.empty() ? std::vector<std::string>{"client"}
                                : std::vector<std::string>{"client", "--gateway", gateway})
  {
    m.startIn("CheckServerChangeState");
  }
  static Options withServer(const std::string& stored)
  {
    Options o;
    o.server = stored;
    return o;
  }
  std::string storedServer() const { return config->getServerAddress().toString(); }
  bool wentOn() const { return current() == "ShowNotConfirmedInquiryAbstractsState"; }
  std::string current() const { return m.current(); }

  hx::commandLineInterface options;
  TestMachine m{*facade, Edition::CustomerModule,
                {{"CheckServerChangeState", [this](AppStateMachine& machine, application::service::DO_Repository& repository) {
                    return CheckServerChangeState::createAndAddTo(machine, repository, &options);
                  }}}};
};

struct Move {
  const char* stored;
  const char* gateway;
  const char* storedHost;
  const char* newHost;
};

const std::vector<Move> cAskingMoves = {
    {"https://main-a.test:443", "own.example", "main-a.test", "own.example"},
    {"https://second.test:443", "main-b.test", "second.test", "main-b.test"},
    {"https://own.example:443", "second.test", "own.example", "second.test"},
};

TEST(CheckServerChangeState, AMoveBetweenServerKindsAsksAndEachAnswerLeadsOn)
{
  for (const Move& move : cAskingMoves) {
    SCOPED_TRACE(move.gateway);
    inGermanProgram([&move] {
      struct Answer {
        const char* button;  // null: Escape
        bool takesOver;
        bool quits;
      };
      for (const Answer& answer : {Answer{"Übernehmen", true, false}, Answer{"Beibehalten", false, false},
                                   Answer{"Abbrechen", false, true}, Answer{nullptr, false, true}}) {
        SCOPED_TRACE(answer.button ? answer.button : "Escape");
        ServerChangeWorld w(move.stored, move.gateway);
        const std::string before = w.storedServer();
        EXPECT_EQ(w.current(), "CheckServerChangeState") << "waits for the answer";
        NRVbasicDialog* dialog = theDialog();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), QString::fromUtf8("Verbindungsserver wird geändert"));
        ASSERT_NE(dialog->textLine(), nullptr);
        const QString text = dialog->textLine()->text();
        EXPECT_TRUE(text.contains(QString::fromUtf8("Verbindungsserver von '%1' zu '%2' um.")
                                      .arg(QString::fromLatin1(move.storedHost), QString::fromLatin1(move.newHost))))
            << text.toStdString();
        if (answer.button)
          ASSERT_TRUE(click(dialog, QString::fromUtf8(answer.button)));
        else
          press(dialog, Qt::Key_Escape);
        settle();
        if (answer.quits) {
          EXPECT_EQ(w.current(), "stop_ZUD_Service");
          EXPECT_EQ(w.m.probe.count(QUIT_EVENT), 1);
        } else {
          EXPECT_TRUE(w.wentOn()) << w.current();
          EXPECT_EQ(w.m.probe.count(DONE_EVENT), 1);
        }
        EXPECT_EQ(w.storedServer(),
                  answer.takesOver ? "https://" + std::string(move.newHost) + ":443/" : before);
        EXPECT_TRUE(openDialogs().empty());
      }
    });
  }
}

TEST(CheckServerChangeState, OtherOptionsAskNothingAndAnIncompleteServerIsRepaired)
{
  struct Case {
    const char* stored;
    const char* gateway;
    const char* expected;
  };
  const std::vector<Case> cases = {
      {"", "", "https://main-a.test:443/"},
      {"https://own.example:0", "", "https://main-a.test:443/"},
      {"https://own.example:443", "", "https://own.example:443/"},
      {"https://main-a.test:443", "main-c.test", "https://main-c.test:443/"},
      {"https://own.example:443", "other.example", "https://other.example:443/"},
      {"https://own.example:443", "https://own.example:443", "https://own.example:443/"},
      {"https://own.example:443", "   ", "https://own.example:443/"},
  };
  inGermanProgram([&cases] {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.stored) + " <- " + c.gateway);
      ServerChangeWorld w(c.stored, c.gateway);
      EXPECT_TRUE(w.wentOn()) << w.current();
      EXPECT_EQ(w.m.probe.count(DONE_EVENT), 1);
      EXPECT_TRUE(openDialogs().empty()) << "asks nothing";
      EXPECT_EQ(w.storedServer(), c.expected);
    }
  });
}

TEST(CheckServerChangeState, TheStoredServerAsOptionChangesNothing)
{
  inGermanProgram([] {
    KnownHosts hosts;
    // The world stores the server before the state runs; count from there.
    ClientWorld::Options o;
    o.server = "https://own.example:443";
    ClientWorld world(o);
    hx::commandLineInterface options(std::vector<std::string>{"client", "--gateway", "https://own.example:443"});
    const int before = world.config->requests;
    TestMachine m{*world.facade, Edition::CustomerModule,
                  {{"CheckServerChangeState", [&options](AppStateMachine& machine, application::service::DO_Repository& repository) {
                      return CheckServerChangeState::createAndAddTo(machine, repository, &options);
                    }}}};
    m.startIn("CheckServerChangeState");
    EXPECT_EQ(m.current(), "ShowNotConfirmedInquiryAbstractsState");
    EXPECT_EQ(world.config->requests, before) << "no write of the settings";
  });
}

TEST(CheckServerChangeState, AnAnswerAfterTheStateWasLeftDoesNothing)
{
  inGermanProgram([] {
    ServerChangeWorld w("https://main-a.test:443", "own.example");
    QPointer<NRVbasicDialog> dialog = theDialog();
    ASSERT_FALSE(dialog.isNull());
    // Something else moves the machine on while the question is open.
    w.m.post(DONE_EVENT);
    ASSERT_TRUE(w.wentOn());
    const int quits = w.m.probe.count(QUIT_EVENT);
    ASSERT_TRUE(click(dialog, QString::fromUtf8("Übernehmen")));
    settle();
    EXPECT_EQ(w.storedServer(), "https://main-a.test:443/");
    EXPECT_EQ(w.m.probe.count(DONE_EVENT), 1) << "only the test's own";
    EXPECT_EQ(w.m.probe.count(QUIT_EVENT), quits);
    EXPECT_TRUE(w.wentOn());
  });
}

}  // namespace
