#pragma once
// ChatTimer: the read timer a chat pane keeps for each shown posting of
// another author; when it ends (or done is called), fired hands a new
// ChatTransporter to the receiver, which owns and deletes it, and isDone
// follows. Single shot; created stopped and without parent.
//
// ChatTransporter: what a firing timer hands over, the timer and its posting.
//
// Main thread.
#pragma push_macro("emit")
#undef emit
#include "delegate/SmartPtr.h"
#include "domainmodel/log/Posting.h"
#pragma pop_macro("emit")

#include <QTimer>

class ChatTimer;

struct ChatTransporter {
  ChatTimer* timer;
  SmartPtr<application::dm::Posting>* posting;
};

class ChatTimer : public QTimer {
  Q_OBJECT

public:
  // How long a shown posting takes to count as read.
  static constexpr int cReadTimeMs = 5000;
  // Tests shorten it; timers made afterwards take the new time.
  static void setReadTimeMs(int ms);
  static int readTimeMs();

  explicit ChatTimer(const SmartPtr<application::dm::Posting>& posting);

  const SmartPtr<application::dm::Posting>& posting() const { return mPosting; }

Q_SIGNALS:
  void fired(ChatTransporter* transporter);
  void isDone();

public Q_SLOTS:
  void done();

private:
  SmartPtr<application::dm::Posting> mPosting;
};
