#pragma once
// ChatCounterContainer: one unread counter per chat, keyed by the chat's
// identity (byte order), reporting the sum of all its counters whenever one
// of them changes. It owns its elements; an element whose chat is held
// already is not taken.
//
// ChatCounterContainerElement: a chat with its counter; two elements are
// equal when their chats have the same identity.
//
// Main thread; no parent object.
#pragma push_macro("emit")
#undef emit
#include "delegate/SmartPtr.h"
#include "domainmodel/DO_Shortcuts.h"
#include "domainmodel/session/Chat.h"
#pragma pop_macro("emit")

#include <QObject>

#include <boost/shared_ptr.hpp>

#include <map>
#include <string>

class ChatCounter;

struct ChatCounterContainerElement {
  SmartPtr<application::dm::Chat> chat;
  boost::shared_ptr<ChatCounter> counter;

  std::string assignedChatIdentity() const { return chat ? chat->identity() : std::string(); }
  bool operator==(const ChatCounterContainerElement& other) const
  {
    return assignedChatIdentity() == other.assignedChatIdentity();
  }
};

class ChatCounterContainer : public QObject, public application::dm::DO_Shortcuts {
  Q_OBJECT

public:
  ChatCounterContainer();
  ~ChatCounterContainer() override;

  void addElement(ChatCounterContainerElement* element);
  ChatCounterContainerElement* find(const std::string& chatIdentity) const;
  // The held element of the same chat leaves the container (not deleted).
  void removeElement(ChatCounterContainerElement* element);
  // Shares the held counter of the same chat with `element`.
  void completeElement(ChatCounterContainerElement* element);

Q_SIGNALS:
  void overallCounterChanged(int anz);

private Q_SLOTS:
  void countElements(int val);

private:
  std::map<std::string, ChatCounterContainerElement*> mElements;
};
