#pragma once
// ChatBase: the common base of the client's two chat panes, the chat of a
// support case with its input (SingleChatView) and its history
// (SingleHistoryView). It supplies the building blocks of a pane's form (tool
// strip with copy button, scrollable record area, separating lines, the
// drag separator and an input frame with the chat input and an emoticon
// button) and what both panes share: postings as rich text coloured by
// author, consecutive postings of one author within one clock minute in one
// posting widget, the record area kept at its bottom, the input limited to
// 300 line breaks, the separator sharing the height between record area and
// input, and whether the local user may write.
//
// A live pane follows a growing chat by appending; when the record is no
// longer the shown postings followed by new ones (a late posting that sorts
// earlier, postings gone), it rebuilds the record area and shows the record
// once. The chat input is emptied only when the pane is (re)bound and after
// sending, never by an update.
//
// Main thread only; the domain signals that drive it are delivered there.
#pragma push_macro("emit")
#undef emit
#include "delegate/CallBack.h"
#include "delegate/Observable.h"
#include "delegate/SmartPtr.h"
#include "domainmodel/log/ChatRecord.h"
#include "domainmodel/user/UserIdentity.h"
#include "domainmodel/values/DateTime.h"
#include "presentation/applet/DM_AccessTools.h"
#pragma pop_macro("emit")

#include <QFont>
#include <QWidget>

#include <string>
#include <vector>

class ChatRecordWidget;
class LineDelim;
class MultiLineInput;
class QFrame;
class QPushButton;
class QScrollArea;
class QTextBrowser;
class QVBoxLayout;

namespace application::dm {
class InquiryAbstractValue;
class InquiryRdModelProjection;
class Posting;
class User;
}  // namespace application::dm

class ChatBase : public QWidget,
                 public application::DM_AccessTools,
                 public hx::delegate::CallBack,
                 public hx::delegate::Observable {
  Q_OBJECT

public:
  static constexpr unsigned int cInputLineBreakLimit = 300;
  static constexpr int cMinRecordHeight = 80;
  static constexpr int cMinInputFrameHeight = 60;
  // Colours of the posting widgets (0xRRGGBB).
  static constexpr unsigned int cNameColor = 0x4f4e52;
  static constexpr unsigned int cTextColor = 0x4f4e52;
  static constexpr unsigned int cOwnAreaColor = 0x4f4e52;
  static constexpr unsigned int cOtherAreaColor = 0xff9900;
  static constexpr unsigned int cOwnBackground = 0xffffff;
  static constexpr unsigned int cOtherBackground = 0xf7f7f7;
  static constexpr unsigned int cOwnGroupLine = 0xf7f7f7;
  static constexpr unsigned int cOtherGroupLine = 0xffffff;

  explicit ChatBase(QWidget* parent);
  ~ChatBase() override;

  void unbindData();
  std::string displayName() const;
  application::dm::UserIdentity userIdentity() const;
  bool mayUseChat() const;
  bool meCanEditEntries() const;
  void updateChatInputView();
  void updateChatRecordView(application::service::DO_Repository& repository,
                            const application::dm::ChatRecord& record, bool isNew);
  void appendToChat(application::service::DO_Repository& repository,
                    const SmartPtr<application::dm::Posting>& posting, bool isNew);
  void appendToChat(application::service::DO_Repository& repository, const application::dm::ChatRecord& record);
  void clearOutput(QTextBrowser* unused);

  bool eventFilter(QObject* watched, QEvent* event) override;

  // The parts, for the surrounding view and the tests; null where absent.
  MultiLineInput* chatInput() const { return mChatInput; }
  QPushButton* emoticonButton() const { return mEmoticonButton; }
  QPushButton* copyButton() const { return mCopyButton; }
  QScrollArea* scrollArea() const { return mScrollArea; }
  QWidget* recordContainer() const { return mRecordContainer; }
  QFrame* inputFrame() const { return mInputFrame; }
  LineDelim* separator() const { return mSeparator; }
  // The posting widgets in the record area, top to bottom.
  std::vector<ChatRecordWidget*> postingWidgets() const;
  unsigned int shownCount() const { return mShownCount; }

protected:
  virtual void setupChatTimer(const SmartPtr<application::dm::Posting>& posting) = 0;
  virtual void updateView() = 0;
  virtual void removeAllFromCounter() = 0;
  virtual void copyContentToClipboard() = 0;
  virtual void overtakeChatInput() = 0;
  virtual std::string postingText(const SmartPtr<application::dm::Posting>& posting) const;

  void setupFont();
  void setupFrameTool();
  void setupCopyButton();
  void setupScrollArea();
  void setupChatOutput();
  QWidget* createUpperLine() const;
  QWidget* createLowerLine() const;
  void setupChatInputArea();
  void setupFrameInput();
  void setupChatInput();
  void setupEmoticonButton();

  // The head both panes' forms begin with: the name (unless the pane has
  // one), the size 318 x 287 with the vertical policy, the font, the tool
  // strip with the copy button and its tool tip, and the pane's vertical
  // layout "verticalLayout" holding the strip.
  QVBoxLayout* setupPaneHead(const QString& name, QSizePolicy::Policy vertical, const QString& copyToolTip);
  // Takes the repository, the local user and the read model of a live
  // binding (after the pane left the earlier one); false without a read
  // model, which leaves the pane unbound.
  bool takeLiveBinding(application::service::DO_Repository& repository,
                       const SmartPtr<application::dm::InquiryRdModelProjection>& inquiry,
                       const SmartPtr<application::dm::User>& user);
  // Takes the repository and the summary of a finished case (after the
  // pane left any live binding).
  void takeSummary(application::service::DO_Repository& repository,
                   const SmartPtr<application::dm::InquiryAbstractValue>& summary);
  // Replaces the clipboard's text by the record as text, one line per text
  // line of each posting with the author in 40 columns before it.
  static void copyRecordToClipboard(const application::dm::ChatRecord& record);
  // Empties the chat input (also one that shows its placeholder).
  void emptyChatInput();
  // Drops the input parts and the separator (panes without input).
  void deleteInputParts();
  // The posting widget of the newest group.
  ChatRecordWidget* currentPostingWidget() const { return mCurrentPosting; }

  void resizeEvent(QResizeEvent* event) override;

  std::string mAuthorOfNewestGroup;
  application::dm::DateTime mTimeOfNewestGroup;
  SmartPtr<application::dm::User> mUser;
  SmartPtr<application::dm::InquiryRdModelProjection> mInquiry;
  SmartPtr<application::dm::InquiryAbstractValue> mSummary;
  unsigned int mShownCount = 0;
  unsigned int mInputLineBreakLimit = cInputLineBreakLimit;
  QFrame* mFrameTool = nullptr;
  QPushButton* mCopyButton = nullptr;
  QScrollArea* mScrollArea = nullptr;
  QWidget* mRecordContainer = nullptr;
  QFrame* mInputFrame = nullptr;
  MultiLineInput* mChatInput = nullptr;
  QPushButton* mEmoticonButton = nullptr;
  LineDelim* mSeparator;
  int mRecordHeight = 0;
  int mInputFrameHeight = 0;
  int mInputHeight = 0;
  ChatRecordWidget* mCurrentPosting = nullptr;
  QFont mFont;

protected Q_SLOTS:
  void onSendInput();
  void onCreateEmoticonsPanel();
  void onChatInputChanged();
  void onCopyContentToClipboard();
  void onResizeInputOutput(int newHeight);
  void onInitHeights();
  void arangeScrollBar(int min, int max);

private:
  // Position of the line feed at which the input reaches the limit; -1
  // while it stays below.
  int inputMustBeShortend() const;
  void shortenInputTo(int position);
  QString richText(const SmartPtr<application::dm::Posting>& posting) const;
  // The layout of the block that takes the next group: the newest block,
  // or a new one below it when that one is full.
  QVBoxLayout* blockForNewGroup();

  // The keys of the shown postings, in the record's order.
  std::vector<application::dm::ChatRecordKey> mShownKeys;
  // Where the record of the last update stood, to learn at the next one
  // whether it only grew at its end since (mShownKeys are then its first
  // keys).
  application::dm::ChatRecordMap::Mark mShownMark;
  // Whether the record area was filled since the last binding.
  bool mFilled = false;
  bool mSeparatorAdopted = false;
  // The record container's layout holds the spacer and blocks of at most
  // cGroupsPerBlock groups, each block a widget whose layout stacks the
  // groups' lines and posting widgets as the container would. A layout
  // walks all its items whenever one is added; in blocks one more posting
  // costs a walk over one block and the blocks, not over every group shown.
  static constexpr int cGroupsPerBlock = 64;
  QWidget* mBlock = nullptr;
  int mGroupsInBlock = 0;
};
