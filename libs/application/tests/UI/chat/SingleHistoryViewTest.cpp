// The history pane: read-only, codes as text, no timers; it follows only
// the read model it is bound to and fills at the first history change.
#include "support/ChatWorld.h"
#include "support/DialogTesting.h"

#include "presentation/UI/ChatCounter.h"
#include "presentation/UI/ChatRecordWidget.h"
#include "presentation/UI/ChatTimer.h"
#include "presentation/UI/SingleChatView.h"
#include "presentation/UI/SingleHistoryView.h"

#pragma push_macro("emit")
#undef emit
#include "domainmodel/inquiry/InquiryAbstractValue.h"
#pragma pop_macro("emit")

#include <QClipboard>
#include <QGuiApplication>
#include <QPushButton>

#include <QTextBrowser>
#include <QTimer>
#include <QVBoxLayout>

namespace {

using namespace application::testing;
using application::dm::DateTime;

std::vector<std::string> historyShown(const SingleHistoryView& view)
{
  std::vector<std::string> texts;
  for (ChatRecordWidget* widget : view.postingWidgets())
    texts.push_back(widget->textArea()->toPlainText().toStdString());
  return texts;
}

TEST(SingleHistoryView, FollowsTheBoundHistoryReadOnlyWithCodesAsText)
{
  inDialogApplication([] {
    ChatWorld w;
    ChatWorld other;
    SingleHistoryView view;
    view.show();
    EXPECT_EQ(view.chatInput(), nullptr);
    EXPECT_EQ(view.emoticonButton(), nullptr);
    // No history chat yet: empty until the first change.
    view.bindDate(*w.repository, SmartPtr<application::dm::InquiryRdModelProjection>(w.model.get()),
                  SmartPtr<application::dm::User>(w.customer.get()));
    EXPECT_TRUE(historyShown(view).empty());
    w.model->history = SmartPtr<MemoryChat>(new MemoryChat("Chat~history"));
    w.model->history->add(ChatWorld::posting(*w.supporter, DateTime::Current(), "Alles gut :-)"));
    w.model->historyChanged();
    EXPECT_EQ(historyShown(view), std::vector<std::string>{"Alles gut :-)"});
    EXPECT_FALSE(view.postingWidgets().front()->showsNewMark());

    // A second read model: only its history, and the first one's changes
    // no longer arrive.
    other.model->history = SmartPtr<MemoryChat>(new MemoryChat("Chat~history2"));
    other.model->history->add(ChatWorld::posting(*other.supporter, DateTime::Current(), "zweiter Fall"));
    view.bindDate(*other.repository, SmartPtr<application::dm::InquiryRdModelProjection>(other.model.get()),
                  SmartPtr<application::dm::User>(other.customer.get()));
    EXPECT_EQ(historyShown(view), std::vector<std::string>{"zweiter Fall"});
    w.model->history->add(ChatWorld::posting(*w.supporter, DateTime::Current().addMs(5000), "alt"));
    w.model->historyChanged();
    EXPECT_EQ(historyShown(view), std::vector<std::string>{"zweiter Fall"});
  });
}

// As in the session's window: the chat pane above, the history below, both
// over one read model. The pointer resting on the history starts neither a
// timer of its own nor one of the chat, and the unread number stays.
TEST(SingleHistoryView, APointerOverTheHistoryStartsNoReadTimer)
{
  inDialogApplication([] {
    ChatTimer::setReadTimeMs(5000);
    ChatWorld w;
    w.rpc->serverTime = DateTime::Current().addMs(-60000);
    w.model->history = SmartPtr<MemoryChat>(new MemoryChat("Chat~history"));
    w.model->history->add(ChatWorld::posting(*w.supporter, DateTime::Current(), "Fall angenommen"));
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* chat = new SingleChatView;
    auto* history = new SingleHistoryView;
    layout->addWidget(chat);
    layout->addWidget(history);
    window.resize(400, 800);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    const SmartPtr<application::dm::InquiryRdModelProjection> model(w.model.get());
    const SmartPtr<application::dm::User> me(w.customer.get());
    chat->bindDataForClientWithInput(*w.repository, model, me);
    history->bindDate(*w.repository, model, me);
    // From the chat onto the history: the chat knows the pointer left it.
    QTest::mouseMove(chat, chat->rect().center());
    letRun();
    QTest::mouseMove(history, history->rect().center());
    letRun();
    ASSERT_TRUE(history->underMouse());

    w.model->chat->add(ChatWorld::posting(*w.supporter, DateTime::Current(), "Hallo"));
    w.model->chatChanged();
    w.model->chat->notifyChange();
    letRun();
    ASSERT_EQ(chat->readTimers().size(), 1);
    ASSERT_TRUE(chat->counter());
    EXPECT_EQ(chat->counter()->size(), 1);
    EXPECT_FALSE(chat->readTimers().front()->isActive()) << "the pointer is not over the chat";

    QTest::mouseMove(history, history->rect().topLeft() + QPoint(20, 20));
    QTest::mouseMove(history, history->rect().center() + QPoint(5, 5));
    letRun();
    EXPECT_FALSE(chat->readTimers().front()->isActive());
    for (QTimer* timer : history->findChildren<QTimer*>()) EXPECT_FALSE(timer->isActive()) << "in the history";
    EXPECT_EQ(chat->counter()->size(), 1);

    // The same pointer over the chat does start it.
    QTest::mouseMove(chat, chat->rect().center());
    letRun();
    ASSERT_EQ(chat->readTimers().size(), 1);
    EXPECT_TRUE(chat->readTimers().front()->isActive());
  });
}

QString historyLine(const QString& author, const QString& text) { return author.leftJustified(40) + text + "\n"; }

// Before a binding or a summary, and while the bound inquiry has no history
// chat yet, there is nothing to copy: the clipboard keeps what it held.
TEST(SingleHistoryView, CopyingWithoutAHistoryLeavesTheClipboard)
{
  inDialogApplication([] {
    ChatWorld w;
    SingleHistoryView view;
    QGuiApplication::clipboard()->setText(QStringLiteral("vorher"));
    QTest::mouseClick(view.copyButton(), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "vorher") << "unbound";
    view.bindDate(*w.repository, SmartPtr<application::dm::InquiryRdModelProjection>(w.model.get()),
                  SmartPtr<application::dm::User>(w.customer.get()));
    QTest::mouseClick(view.copyButton(), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "vorher") << "no history chat";

    w.model->history = SmartPtr<MemoryChat>(new MemoryChat("Chat~history"));
    w.model->history->add(ChatWorld::posting(*w.supporter, DateTime(1797498000, 0), "eins&#xA;zwei"));
    QTest::mouseClick(view.copyButton(), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              historyLine("Supporter Bauer", "eins") + historyLine("Supporter Bauer", "zwei"))
        << "the history chat as it stands, before its change was told";
  });
}

// The end screen: the history kept in the summary, read-only; copy copies it.
TEST(SingleHistoryView, FixedContentShowsAndCopiesTheSummarysHistory)
{
  inDialogApplication([] {
    ChatWorld w;
    SmartPtr<application::dm::InquiryAbstractValue> summary(new application::dm::InquiryAbstractValue);
    summary->clientDisplayName = "Kunde Müller";
    const auto posting = ChatWorld::posting(*w.supporter, DateTime(1797498000, 0), "Fall beendet :-)");
    summary->historyRecord[application::dm::ChatRecord::keyOf(*posting)] = posting;
    const auto chatPosting = ChatWorld::posting(*w.supporter, DateTime(1797498000, 0), "nicht im Verlauf");
    summary->chatRecord[application::dm::ChatRecord::keyOf(*chatPosting)] = chatPosting;
    SingleHistoryView view;
    view.show();
    view.setupForShowingFixedContent(*w.repository, summary);
    EXPECT_EQ(historyShown(view), std::vector<std::string>{"Fall beendet :-)"});
    EXPECT_EQ(view.chatInput(), nullptr);
    QGuiApplication::clipboard()->setText(QStringLiteral("vorher"));
    QTest::mouseClick(view.copyButton(), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), historyLine("Supporter Bauer", "Fall beendet :-)"));
  });
}

}  // namespace
