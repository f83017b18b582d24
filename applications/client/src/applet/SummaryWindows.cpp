#include "applet/SummaryWindows.h"

#pragma push_macro("emit")
#undef emit
#include "presentation/applet/AppStateMachine.h"
#include "presentation/applet/EventBus.h"
#pragma pop_macro("emit")

#include "presentation/UI/SingleEndView.h"

#include <QMetaObject>

#include <algorithm>

namespace {
constexpr const char* cObjectName = "SummaryWindows";
}

SummaryWindows& SummaryWindows::of(application::AppStateMachine& machine)
{
  if (auto* found = machine.findChild<SummaryWindows*>(QString::fromLatin1(cObjectName), Qt::FindDirectChildrenOnly))
    return *found;
  return *new SummaryWindows(&machine);
}

SummaryWindows::SummaryWindows(QObject* parent) : QObject(parent) { setObjectName(QString::fromLatin1(cObjectName)); }

SummaryWindows::~SummaryWindows() { closeAll(); }

SingleEndView* SummaryWindows::open(application::service::DO_Repository& repository,
                                    const SmartPtr<application::dm::InquiryAbstractValue>& summary,
                                    const std::string& geometryKey, const boost::function<void()>& onClose)
{
  Entry entry;
  entry.bus = std::make_shared<application::EventBus>(cBusHistory);
  entry.silenced = std::make_shared<bool>(false);
  const std::shared_ptr<bool> silenced = entry.silenced;
  auto* window = new SingleEndView(repository, *entry.bus, summary, geometryKey, [silenced, onClose] {
    if (!*silenced && onClose) onClose();
  });
  entry.window = window;
  entry.key = window;
  // The window's parts are endpoints on its bus until the last of them is
  // gone, so the bus is released only after the destruction has finished.
  connect(window, &QObject::destroyed, this, [this](QObject* gone) { forget(gone); });
  mOpen.push_back(entry);
  window->show();
  return window;
}

std::vector<SingleEndView*> SummaryWindows::windows() const
{
  std::vector<SingleEndView*> open;
  for (const Entry& entry : mOpen)
    if (!entry.window.isNull()) open.push_back(entry.window.data());
  return open;
}

void SummaryWindows::closeAll()
{
  std::vector<Entry> open;
  open.swap(mOpen);
  for (Entry& entry : open) {
    *entry.silenced = true;
    if (entry.window.isNull()) continue;
    // The window's own close saves its geometry; it is deleted right here,
    // not later, since the model goes next.
    entry.window->disconnect(this);
    entry.window->close();
    delete entry.window.data();
  }
}

void SummaryWindows::forget(const QObject* window)
{
  const auto found =
      std::find_if(mOpen.begin(), mOpen.end(), [window](const Entry& entry) { return entry.key == window; });
  if (found == mOpen.end()) return;
  std::shared_ptr<application::EventBus> bus = found->bus;
  mOpen.erase(found);
  QMetaObject::invokeMethod(this, [bus] {}, Qt::QueuedConnection);
}
