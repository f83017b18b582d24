#pragma once
// SummaryWindows: the machine's record of the open summary windows. A
// summary window lives on its own after the state that opened it, with an
// event bus of its own that this record owns for it; it leaves the record
// when the user closes it. Before the model goes, the UI controller calls
// closeAll: every window still open saves its position and size and goes
// without running its close handler, so its summary stays unconfirmed and
// is shown again at the next start.
//
// One per machine, a child of it, made on first use.
//
// Thread rule: the machine's (main) thread.
#pragma push_macro("emit")
#undef emit
#include "delegate/SmartPtr.h"
#pragma pop_macro("emit")

#include <QObject>
#include <QPointer>

#include <boost/function.hpp>

#include <memory>
#include <string>
#include <vector>

class SingleEndView;

namespace application {
class AppStateMachine;
class EventBus;
namespace dm {
class InquiryAbstractValue;
}
namespace service {
class DO_Repository;
}
}  // namespace application

class SummaryWindows : public QObject {
public:
  // The events a summary window keeps in its own bus's history.
  static constexpr unsigned cBusHistory = 50;

  static SummaryWindows& of(application::AppStateMachine& machine);
  ~SummaryWindows() override;

  // Makes and shows a window; it is not owned by the caller.
  SingleEndView* open(application::service::DO_Repository& repository,
                      const SmartPtr<application::dm::InquiryAbstractValue>& summary, const std::string& geometryKey,
                      const boost::function<void()>& onClose);
  // The open windows, oldest first.
  std::vector<SingleEndView*> windows() const;
  // Shuts every open window at once, geometry saved, no close handler run.
  void closeAll();

private:
  explicit SummaryWindows(QObject* parent);
  struct Entry {
    QPointer<SingleEndView> window;
    // The window's identity, compared also while it is being destroyed.
    const QObject* key = nullptr;
    std::shared_ptr<application::EventBus> bus;
    std::shared_ptr<bool> silenced;
  };
  void forget(const QObject* window);

  std::vector<Entry> mOpen;
};
