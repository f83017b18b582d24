#pragma once
// ShowNotConfirmedInquiryAbstractsState: once per program start, in both
// editions, one summary window for each support case the user has not
// confirmed yet (in the keeper's order), then DONE_EVENT. Closing a window
// confirms its summary. A process that is not interactive shows none and
// the summaries stay for a later start.
//
// A summary that can no longer be read opens no window: it is removed, with
// an error line, since it could never be confirmed and would keep the
// one-time start at the next log-in armed for ever.
//
// The windows live on their own in the machine's SummaryWindows.
//
// Thread rule: the machine's (main) thread.
#pragma push_macro("emit")
#undef emit
#include "delegate/SmartPtr.h"
#include "presentation/applet/AppState.h"
#pragma pop_macro("emit")

#include <boost/function.hpp>

class QEvent;

namespace application {
class AppStateMachine;
namespace dm {
class InquiryAbstractValue;
}
}  // namespace application

class ShowNotConfirmedInquiryAbstractsState : public application::AppState {
public:
  static constexpr const char* cGeometryKey = "ClientSingleEndView";

  static ShowNotConfirmedInquiryAbstractsState* createAndAddTo(application::AppStateMachine& machine,
                                                               application::service::DO_Repository& repository);
  ~ShowNotConfirmedInquiryAbstractsState() override;

  void createAndShowViewForEachAbstract();
  void createAndShowViews(const SmartPtr<application::dm::InquiryAbstractValue>& summary,
                          const boost::function<void()>& onClose);

protected:
  ShowNotConfirmedInquiryAbstractsState(application::AppStateMachine& machine,
                                        application::service::DO_Repository& repository);
  void onEntry(QEvent* event) override;
  void onExit(QEvent* event) override;

private:
  application::AppStateMachine& mMachine;
};
