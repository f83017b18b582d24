#pragma once
// SingleChatView: the chat pane of a support case. Bound live to the
// inquiry's read model and the local user, it shows the inquiry's chat,
// sends the input as escaped text into the inquiry's chat and the session's
// chat, keeps a read timer per shown posting of another author and an
// unread counter, and tells the surrounding view the number of unread
// postings through amountChanged (not while the user types, except 0).
// The counter lasts as long as the case keeps its chat and the pane its
// user, so a change of the case never forgets postings still unread.
//
// An update that arrives while one runs (a read timer's event processing
// lets queued notifications through) only marks the pane; the running
// update then runs once more, so widgets are never deleted under it.
//
// Main thread only.
#include "presentation/UI/ChatBase.h"

#include <QList>

#include <cstdint>
#include <unordered_set>

#include <boost/shared_ptr.hpp>

class ChatCounter;
class ChatTimer;
struct ChatTransporter;

namespace application::dm {
class Chat;
}

namespace application::dm {
class InquiryAbstractValue;
}

class SingleChatView : public ChatBase {
  Q_OBJECT

public:
  explicit SingleChatView(QWidget* parent = nullptr);
  ~SingleChatView() override;

  void bindDataForClientWithInput(application::service::DO_Repository& repository,
                                  const SmartPtr<application::dm::InquiryRdModelProjection>& inquiry,
                                  const SmartPtr<application::dm::User>& user);

  void setupForShowingFixedContent(application::service::DO_Repository& repository,
                                   const SmartPtr<application::dm::InquiryAbstractValue>& summary);

  void onChatChanged(const SmartPtr<application::dm::Chat>& chat);
  void onInquiryChanged();

  // For the surrounding view and the tests.
  const QList<ChatTimer*>& readTimers() const { return mTimers; }
  const boost::shared_ptr<ChatCounter>& counter() const { return mCounter; }
  QWidget* lowerLine() const { return mLowerLine; }

Q_SIGNALS:
  void amountChanged(int anz);

protected:
  void setupChatTimer(const SmartPtr<application::dm::Posting>& posting) override;
  void updateView() override;
  void removeAllFromCounter() override;
  void copyContentToClipboard() override;
  void overtakeChatInput() override;
  std::string postingText(const SmartPtr<application::dm::Posting>& posting) const override;

  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

private Q_SLOTS:
  void removeFromCounter(ChatTransporter* trans);
  void onChangedAmountOfMessages(int anz);

private:
  void setupUI();
  void makeCounter();
  void finishTimers();
  bool timersMayRun() const;

  bool mPointerInside = false;
  boost::shared_ptr<ChatCounter> mCounter;
  QList<ChatTimer*> mTimers;
  // The times (milliseconds) of the held timers' postings, one per timer.
  std::unordered_multiset<std::int64_t> mTimerTimes;
  QWidget* mLowerLine = nullptr;
  bool mUpdating = false;
  bool mUpdateAgain = false;
};
