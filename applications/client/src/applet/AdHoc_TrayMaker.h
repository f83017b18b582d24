#pragma once
// The customer-module tray as the screen states make it: a function given
// to the state at creation that makes and shows the tray of one visit over
// the state's view (null: none), the user and the inquiry's read model
// (either may be empty for the start screen's tray). The state holds what it
// returns until its exit; dropping the last reference hides and releases
// the tray. An empty maker makes no tray.
#pragma push_macro("emit")
#undef emit
#include "delegate/SmartPtr.h"
#pragma pop_macro("emit")

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

class QWidget;

namespace application::dm {
class InquiryRdModelProjection;
class LoggedOnUser;
}  // namespace application::dm

using AdHoc_TrayMaker = boost::function<boost::shared_ptr<void>(
    QWidget* view, const SmartPtr<application::dm::LoggedOnUser>& user,
    const SmartPtr<application::dm::InquiryRdModelProjection>& inquiry)>;
