// The session chat pane over real chats, read models and users of two
// supporter programs of the local service program: what the other program
// posts is shown, counted as unread and marked read by the read timers;
// what the pane sends reaches the other program escaped and is shown as the
// pane user's own.
#include "support/ChatOverService.h"
#include "support/DialogTesting.h"
#include "support/TimeZone.h"

#include "PersonTexts.h"
#include "StringUtils.h"

#include "presentation/UI/ChatCounter.h"
#include "presentation/UI/ChatRecordWidget.h"
#include "presentation/UI/ChatServerTime.h"
#include "presentation/UI/ChatTimer.h"
#include "presentation/UI/MultiLineInput.h"
#include "presentation/UI/SingleChatView.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTextBrowser>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace application::testing;

// Anna's pane of her case, shown and active, bound as her program binds it.
struct AnnasPane {
  explicit AnnasPane(ChatOverService& world) : w(world)
  {
    view.resize(400, 500);
    view.show();
    view.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&view));
    view.bindDataForClientWithInput(*w.anna.facade, w.model, w.anna.user);
    // The counter takes what is stamped after it was made, by Anna's server
    // time; Bert's program stamps by its own, which may differ from hers by
    // a few milliseconds (as a person, he writes later anyway).
    const std::int64_t made = ChatServerTime::now(w.anna.stack.registry.get()).totalMs();
    EXPECT_TRUE(ChatOverService::waitFor(
        [&] { return made + 100 < ChatServerTime::now(w.bert.stack.registry.get()).totalMs(); }));
  }
  // All shown text, one line per posting (postings of one author and
  // minute share a widget, one line each).
  std::string shown() const
  {
    std::string text;
    for (ChatRecordWidget* widget : view.postingWidgets()) {
      if (!text.empty()) text += "\n";
      text += widget->textArea()->toPlainText().toStdString();
    }
    return text;
  }
  bool shows(const std::string& text) const
  {
    return ChatOverService::waitFor([&] { return shown() == text; });
  }
  ChatOverService& w;
  SingleChatView view;
};

class ChatPaneOverService : public ::testing::Test {
protected:
  void SetUp() override
  {
    service = std::make_unique<nsvc::test::ServiceProcess>(NORVALE_SERVICE_EXE);
    ASSERT_TRUE(service->started()) << "norvale-service did not start";
  }
  // Runs body(world) in a child whose main thread owns the programs.
  template <class Body>
  void run(Body&& body)
  {
    const sl::Url rpcUrl("127.0.0.1", service->port("rpc"));
    inDialogApplication([&] {
      TimeZone zone("CET-1");
      ChatTimer::setReadTimeMs(500);
      ChatOverService world(rpcUrl);
      if (world.make()) body(world);
    });
  }

  std::unique_ptr<nsvc::test::ServiceProcess> service;
};

TEST_F(ChatPaneOverService, TheOtherProgramsPostingsAreShownCountedAndMarkedReadByTheTimers)
{
  run([](ChatOverService& w) {
    AnnasPane pane(w);
    QSignalSpy amounts(&pane.view, &SingleChatView::amountChanged);
    // With the pointer elsewhere the read timers wait.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&pane.view, &leave);
    w.bertPosts("Grüße aus Köln, 5 €");
    w.bertPosts("zweite Zeile");
    ASSERT_TRUE(pane.shows("Grüße aus Köln, 5 €\nzweite Zeile")) << pane.shown();
    for (ChatRecordWidget* widget : pane.view.postingWidgets()) {
      EXPECT_EQ(widget->nameText(), "<b>Bert Müller</b>");
      EXPECT_TRUE(widget->showsNewMark());
    }
    ASSERT_TRUE(pane.view.counter());
    EXPECT_TRUE(ChatOverService::waitFor([&] { return pane.view.counter()->size() == 2; }))
        << pane.view.counter()->size();
    ASSERT_EQ(pane.view.readTimers().size(), 2);
    for (ChatTimer* timer : pane.view.readTimers()) EXPECT_FALSE(timer->isActive());

    // The pointer comes in: both are read after their time.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), pane.view.mapToGlobal(QPointF(5, 5)));
    QCoreApplication::sendEvent(&pane.view, &enter);
    for (ChatTimer* timer : pane.view.readTimers()) EXPECT_TRUE(timer->isActive());
    EXPECT_TRUE(ChatOverService::waitFor([&] { return pane.view.readTimers().isEmpty(); }, 5000));
    EXPECT_EQ(pane.view.counter()->size(), 0);
    for (ChatRecordWidget* widget : pane.view.postingWidgets()) EXPECT_FALSE(widget->showsNewMark());
    QList<int> got;
    for (const QList<QVariant>& args : amounts) got << args.at(0).toInt();
    ASSERT_FALSE(got.isEmpty());
    EXPECT_TRUE(got.contains(2)) << "the number rose to 2";
    EXPECT_EQ(got.back(), 0);
  });
}

// Anna edits her case's title while Bert's two postings are unread: her read
// model tells the pane of the change, and the pane's counter goes on with
// both (the server's clock is past them by now, so a counter made anew
// would count neither).
TEST_F(ChatPaneOverService, AnEditOfTheCaseKeepsTheUnreadNumberUntilTheTimersReadThem)
{
  run([](ChatOverService& w) {
    AnnasPane pane(w);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&pane.view, &leave);
    w.bertPosts("eins");
    w.bertPosts("zwei");
    ASSERT_TRUE(pane.shows("eins\nzwei")) << pane.shown();
    ASSERT_TRUE(pane.view.counter());
    ASSERT_TRUE(ChatOverService::waitFor([&] { return pane.view.counter()->size() == 2; }))
        << pane.view.counter()->size();

    QSignalSpy amounts(&pane.view, &SingleChatView::amountChanged);
    const boost::shared_ptr<ChatCounter> counter = pane.view.counter();
    w.anna.inquiry->descriptionTitle("Drucker druckt nicht");
    ASSERT_TRUE(ChatOverService::waitFor(
        [&] { return w.model->descriptionTitle() == "Drucker druckt nicht" && !amounts.isEmpty(); }));
    EXPECT_EQ(pane.view.counter(), counter);
    EXPECT_EQ(pane.view.counter()->size(), 2);
    for (const QList<QVariant>& args : amounts) EXPECT_EQ(args.at(0).toInt(), 2) << "the badge keeps its number";
    for (ChatRecordWidget* widget : pane.view.postingWidgets()) EXPECT_TRUE(widget->showsNewMark());

    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), pane.view.mapToGlobal(QPointF(5, 5)));
    QCoreApplication::sendEvent(&pane.view, &enter);
    EXPECT_TRUE(ChatOverService::waitFor([&] { return pane.view.readTimers().isEmpty(); }, 5000));
    EXPECT_EQ(pane.view.counter()->size(), 0);
    EXPECT_EQ(amounts.back().at(0).toInt(), 0);
    for (ChatRecordWidget* widget : pane.view.postingWidgets()) EXPECT_FALSE(widget->showsNewMark());
  });
}

TEST_F(ChatPaneOverService, WhatThePaneSendsReachesTheOtherProgramEscapedAndShowsAsOwn)
{
  run([](ChatOverService& w) {
    AnnasPane pane(w);
    MultiLineInput* input = pane.view.chatInput();
    ASSERT_TRUE(input->isEnabled()) << "the assigned supporter may write";
    input->setFocus();
    ChatOverService::typeKeys(input, QString::fromUtf8("a<b ü €"));
    QTest::keyClick(input, Qt::Key_Return);
    EXPECT_TRUE(input->toPlainText().isEmpty());
    EXPECT_TRUE(ChatOverService::waitFor([&] {
      const auto lines = w.bertsRecord();
      return std::find(lines.begin(), lines.end(), "Anna Schmidt: a&lt;b ü €") != lines.end();
    }));
    ASSERT_TRUE(pane.shows("a<b ü €")) << pane.shown();
    EXPECT_EQ(pane.view.postingWidgets().front()->nameText(), "<b>Anna Schmidt</b>");
    EXPECT_FALSE(pane.view.postingWidgets().front()->showsNewMark());
    EXPECT_TRUE(pane.view.readTimers().isEmpty()) << "one's own posting is read";

    // Bert's answer comes after it, unread (its timer waits for the pointer).
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&pane.view, &leave);
    w.bertPosts("verstanden");
    ASSERT_TRUE(pane.shows("a<b ü €\nverstanden")) << pane.shown();
    EXPECT_TRUE(ChatOverService::waitFor([&] { return pane.view.counter()->size() == 1; }));
    ASSERT_EQ(pane.view.readTimers().size(), 1);
    EXPECT_FALSE(pane.view.readTimers().front()->isActive());
  });
}

// Every person's text typed into Anna's pane reaches Bert's record as the
// chat input stores it and shows in her pane as typed; the same text posted
// by Bert shows there too.
TEST_F(ChatPaneOverService, TextsBeyondAsciiCrossBothWaysUnchanged)
{
  run([](ChatOverService& w) {
    AnnasPane pane(w);
    MultiLineInput* input = pane.view.chatInput();
    input->setFocus();
    std::string expected;
    for (const norvale::testing::PersonText& c : norvale::testing::cPersonTexts) {
      SCOPED_TRACE(c.what);
      ChatOverService::typeKeys(input, QString::fromStdString(c.text));
      ASSERT_EQ(input->toPlainText().toStdString(), c.text);
      QTest::keyClick(input, Qt::Key_Return);
      std::string stored;
      std::makeStringXMLConform(stored, c.text);
      EXPECT_TRUE(ChatOverService::waitFor([&] {
        const auto lines = w.bertsRecord();
        return std::find(lines.begin(), lines.end(), "Anna Schmidt: " + stored) != lines.end();
      }));
      std::string typed;
      EXPECT_EQ(std::makeStringFromXMLConformToNormal(typed, stored), c.text);
      expected += (expected.empty() ? "" : "\n") + c.text;
      ASSERT_TRUE(pane.shows(expected)) << pane.shown();
      w.bertPosts(stored);
      expected += "\n" + c.text;
      ASSERT_TRUE(pane.shows(expected)) << pane.shown();
    }
  });
}

}  // namespace
