#pragma once
// DefaultDialogs: the stock messages several screens show with the same
// words: a support session that has no room for one more participant, and
// the one-time hint on the advantages of logging in. Each shows a common
// dialog (NRVbasicDialog) and returns at once. No state. Main thread only.
// Qt's "emit" macro, defined where a Qt header came first, would rewrite
// the signal headers' names.
#pragma push_macro("emit")
#undef emit
#include "delegate/SmartPtr.h"
#pragma pop_macro("emit")

#include <boost/function.hpp>

class QWidget;

namespace service {
class ServiceRepository;
}
namespace application::dm {
class Configuration;
}

class DefaultDialogs {
public:
  using Callback = boost::function<void()>;

  // "Fernwartung nicht möglich" in red; onClose on OK and on Escape.
  static void showMaxSessionMemberLimitReachedForClient(QWidget* parent, const Callback& onClose);
  static void showMaxSessionMemberLimitReachedForSupporter(QWidget* parent, const Callback& onClose);
  // "Wichtiger Hinweis" with the FAQ link on logging in and "Nicht mehr
  // anzeigen", unless the configuration suppresses it (also in web mode).
  // OK stores the box's state; Escape stores nothing. onClosed runs when the
  // hint ends either way (never when it is not shown).
  static void showLoginAdvantageHint(QWidget* parent, const SmartPtr<application::dm::Configuration>& configuration,
                                     service::ServiceRepository& services, const Callback& onClosed);
};
