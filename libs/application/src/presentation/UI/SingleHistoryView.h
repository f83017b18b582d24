#pragma once
// SingleHistoryView: the read-only history of a support case (its second
// chat, the course of the case with its log events) in the look of the chat
// panes, without input, read timers or counter; emoticon codes stay text.
// Bound to the live read model it follows the history chat; bound anew it
// shows only the new inquiry's history.
//
// Main thread only.
#include "presentation/UI/ChatBase.h"

namespace application::dm {
class Chat;
}

namespace application::dm {
class InquiryAbstractValue;
}

class SingleHistoryView : public ChatBase {
  Q_OBJECT

public:
  explicit SingleHistoryView(QWidget* parent = nullptr);
  ~SingleHistoryView() override;

  void bindDate(application::service::DO_Repository& repository,
                const SmartPtr<application::dm::InquiryRdModelProjection>& inquiry,
                const SmartPtr<application::dm::User>& user);
  void setupForShowingFixedContent(application::service::DO_Repository& repository,
                                   const SmartPtr<application::dm::InquiryAbstractValue>& summary);
  void unbindData();
  void onHistoryChanged(const SmartPtr<application::dm::Chat>& chat);

protected:
  void setupChatTimer(const SmartPtr<application::dm::Posting>& posting) override;
  void updateView() override;
  void removeAllFromCounter() override;
  void copyContentToClipboard() override;
  void overtakeChatInput() override;

  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

private:
  void setupUI();
};
