#include "presentation/UI/SingleHistoryView.h"

#pragma push_macro("emit")
#undef emit
#include "domainmodel/inquiry/InquiryAbstractValue.h"
#include "domainmodel/inquiry/InquiryRdModelProjection.h"
#include "domainmodel/session/Chat.h"
#include "domainmodel/user/User.h"
#pragma pop_macro("emit")
#include "UiTools/StyleSheets.h"

#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

SingleHistoryView::SingleHistoryView(QWidget* parent) : ChatBase(parent) { setupUI(); }

SingleHistoryView::~SingleHistoryView() { unbindData(); }

void SingleHistoryView::setupUI()
{
  QVBoxLayout* layout = setupPaneHead(QStringLiteral("SingleHistoryView"), QSizePolicy::Minimum,
                                       tr("Kopiert die Verlaufs-Daten in die Zwischenablage"));
  layout->addWidget(createUpperLine());
  layout->addSpacing(0);
  setupScrollArea();
  setupChatOutput();
  mScrollArea->setWidget(mRecordContainer);
  layout->addWidget(mScrollArea);
  layout->addWidget(createLowerLine());

  QObject::connect(mCopyButton, &QPushButton::clicked, this, &SingleHistoryView::onCopyContentToClipboard);
  QObject::connect(mScrollArea->verticalScrollBar(), &QScrollBar::rangeChanged, this, &SingleHistoryView::arangeScrollBar);
  tools::setStylesheetForScrollbar(mScrollArea->verticalScrollBar(), QStringLiteral("chatRecordVerticalScrollBar"));
  QMetaObject::connectSlotsByName(this);
}

void SingleHistoryView::bindDate(application::service::DO_Repository& repository,
                                 const SmartPtr<application::dm::InquiryRdModelProjection>& inquiry,
                                 const SmartPtr<application::dm::User>& user)
{
  unbindData();
  if (!takeLiveBinding(repository, inquiry, user)) return;
  if (mInquiry->historyChangedEvent().connect(this, &SingleHistoryView::onHistoryChanged, getThreadInfo()) &&
      mInquiry->assignedHistory())
    updateView();
}

void SingleHistoryView::unbindData()
{
  disconnect_all();
  ChatBase::unbindData();
}

void SingleHistoryView::onHistoryChanged(const SmartPtr<application::dm::Chat>& /*chat*/) { updateView(); }

void SingleHistoryView::setupChatTimer(const SmartPtr<application::dm::Posting>& /*posting*/) {}

void SingleHistoryView::updateView()
{
  if (!mInquiry || objects() == nullptr) return;
  updateChatRecordView(*objects(), mInquiry->assignedHistoryRecords(), false);
}

void SingleHistoryView::removeAllFromCounter() {}

// Before a binding or a summary, and while the bound inquiry has no history
// chat yet, there is nothing to copy: the clipboard stays as it is.
void SingleHistoryView::copyContentToClipboard()
{
  if (mInquiry) {
    if (const SmartPtr<application::dm::Chat> history = mInquiry->assignedHistory())
      copyRecordToClipboard(history->getChatRecord());
  } else if (mSummary) {
    copyRecordToClipboard(mSummary->historyRecord);
  }
}

void SingleHistoryView::setupForShowingFixedContent(application::service::DO_Repository& repository,
                                                    const SmartPtr<application::dm::InquiryAbstractValue>& summary)
{
  unbindData();
  takeSummary(repository, summary);
  if (mSummary) appendToChat(repository, mSummary->historyRecord);
}

void SingleHistoryView::overtakeChatInput() {}

void SingleHistoryView::enterEvent(QEnterEvent* /*event*/) {}

void SingleHistoryView::leaveEvent(QEvent* /*event*/) {}
