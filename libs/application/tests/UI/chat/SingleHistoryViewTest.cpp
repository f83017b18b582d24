// The history pane: read-only, codes as text, no timers; it follows only
// the read model it is bound to and fills at the first history change.
#include "support/ChatWorld.h"
#include "support/DialogTesting.h"

#include "presentation/UI/ChatRecordWidget.h"
#include "presentation/UI/SingleHistoryView.h"

#include <QTextBrowser>

namespace {

using namespace application::testing;
using application::dm::DateTime;

std::vector<std::string> shown(const SingleHistoryView& view)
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
    EXPECT_TRUE(shown(view).empty());
    w.model->history = SmartPtr<MemoryChat>(new MemoryChat("Chat~history"));
    w.model->history->add(ChatWorld::posting(*w.supporter, DateTime::Current(), "Alles gut :-)"));
    w.model->historyChanged();
    EXPECT_EQ(shown(view), std::vector<std::string>{"Alles gut :-)"});
    EXPECT_FALSE(view.postingWidgets().front()->showsNewMark());

    // A second read model: only its history, and the first one's changes
    // no longer arrive.
    other.model->history = SmartPtr<MemoryChat>(new MemoryChat("Chat~history2"));
    other.model->history->add(ChatWorld::posting(*other.supporter, DateTime::Current(), "zweiter Fall"));
    view.bindDate(*other.repository, SmartPtr<application::dm::InquiryRdModelProjection>(other.model.get()),
                  SmartPtr<application::dm::User>(other.customer.get()));
    EXPECT_EQ(shown(view), std::vector<std::string>{"zweiter Fall"});
    w.model->history->add(ChatWorld::posting(*w.supporter, DateTime::Current().addMs(5000), "alt"));
    w.model->historyChanged();
    EXPECT_EQ(shown(view), std::vector<std::string>{"zweiter Fall"});
  });
}

}  // namespace
