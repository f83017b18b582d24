#include "presentation/UI/ChatCounterContainer.h"

#include "presentation/UI/ChatCounter.h"

ChatCounterContainer::ChatCounterContainer() = default;

ChatCounterContainer::~ChatCounterContainer()
{
  for (auto& entry : mElements) {
    entry.second->chat = SmartPtr<application::dm::Chat>();
    entry.second->counter.reset();
    delete entry.second;
  }
}

void ChatCounterContainer::addElement(ChatCounterContainerElement* element)
{
  if (element == nullptr || !element->counter) return;
  const std::string id = element->assignedChatIdentity();
  if (mElements.count(id) != 0) return;
  mElements[id] = element;
  connect(element->counter.get(), &ChatCounter::amountChanged, this, &ChatCounterContainer::countElements);
}

ChatCounterContainerElement* ChatCounterContainer::find(const std::string& chatIdentity) const
{
  const auto found = mElements.find(chatIdentity);
  return found == mElements.end() ? nullptr : found->second;
}

void ChatCounterContainer::removeElement(ChatCounterContainerElement* element)
{
  if (element == nullptr) return;
  const auto found = mElements.find(element->assignedChatIdentity());
  if (found == mElements.end()) return;
  disconnect(found->second->counter.get(), &ChatCounter::amountChanged, this, &ChatCounterContainer::countElements);
  mElements.erase(found);
  countElements(0);
}

void ChatCounterContainer::completeElement(ChatCounterContainerElement* element)
{
  if (element == nullptr) return;
  if (ChatCounterContainerElement* held = find(element->assignedChatIdentity())) element->counter = held->counter;
}

void ChatCounterContainer::countElements(int /*val*/)
{
  int sum = 0;
  for (const auto& entry : mElements) sum += entry.second->counter->size();
  Q_EMIT overallCounterChanged(sum);
}
