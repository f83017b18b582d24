#include "presentation/applet/EventHistory.h"

#include <QEvent>

namespace application {

void EventHistory::append(const boost::shared_ptr<QEvent>& event)
{
  if (!event) return;
  mEvents.push_back(event);
  if (mEvents.size() > mBound) mEvents.pop_front();
}

const QEvent* EventHistory::newest() const
{
  return mEvents.empty() ? nullptr : mEvents.back().get();
}

const QEvent* EventHistory::findNewestOf(AppEventName name) const
{
  for (auto it = mEvents.rbegin(); it != mEvents.rend(); ++it)
    if ((*it)->type() == static_cast<QEvent::Type>(name)) return it->get();
  return nullptr;
}

std::list<const QEvent*> EventHistory::findAllOf(AppEventName name) const
{
  std::list<const QEvent*> found;
  for (const auto& event : mEvents)
    if (event->type() == static_cast<QEvent::Type>(name)) found.push_back(event.get());
  return found;
}

}  // namespace application
