#include "presentation/UI/ChatTimer.h"

#include <atomic>

namespace {
std::atomic<int> gReadTimeMs{ChatTimer::cReadTimeMs};
}

void ChatTimer::setReadTimeMs(int ms) { gReadTimeMs = ms; }

int ChatTimer::readTimeMs() { return gReadTimeMs; }

ChatTimer::ChatTimer(const SmartPtr<application::dm::Posting>& posting) : mPosting(posting)
{
  setSingleShot(true);
  setInterval(readTimeMs());
  connect(this, &QTimer::timeout, this, &ChatTimer::done);
}

void ChatTimer::done()
{
  Q_EMIT fired(new ChatTransporter{this, &mPosting});
  Q_EMIT isDone();
}
