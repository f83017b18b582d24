#pragma once
// The client's windows over the application tests' settings world (real
// configuration and connection wish over a scripted server connection), in
// a child with the program's application object: a bus of the test's own
// with a participant that records and posts, the local computer as a double
// whose membership and logged-on user the test sets, and a product version
// the test chooses. Main thread of the child only.
#include "support/DialogTesting.h"
#include "support/InquiryDoubles.h"
#include "support/SettingsWorld.h"

#include "domainmodel/product/ProductVersion.h"
#include "presentation/applet/AppEvent.h"
#include "presentation/applet/EventBus.h"
#include "presentation/applet/EventBusEndpoint.h"

#include <QColor>
#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QWidget>

#include <cstdlib>
#include <ostream>
#include <vector>

// Failure messages show texts as texts.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }
QT_END_NAMESPACE

namespace client::testing {

using namespace application::testing;

// An event without payload of a name chosen at run time.
class NamedEvent : public application::AbstractAppEvent {
public:
  explicit NamedEvent(application::AppEventName name) : AbstractAppEvent(name) {}
  NamedEvent* clone() const override { return new NamedEvent(name()); }
};

// A participant that records the types it sees and posts for the test.
class BusRecord : public application::EventBusEndpoint {
public:
  explicit BusRecord(application::EventBus& bus) : EventBusEndpoint(bus, 20) {}
  ~BusRecord() override { disconnect_all(); }
  void onEventBus(const boost::shared_ptr<QEvent>& event) override { seen.push_back(event->type()); }
  int count(application::AppEventName name) const
  {
    int n = 0;
    for (int type : seen) n += type == name;
    return n;
  }
  void post(application::AppEventName name)
  {
    post2EventBus(boost::shared_ptr<application::AbstractAppEvent>(new NamedEvent(name)));
    settle();
  }
  void post(const boost::shared_ptr<application::AbstractAppEvent>& event)
  {
    post2EventBus(event);
    settle();
  }
  std::vector<int> seen;
};

// The bus outlives the windows the world deletes when it ends.
struct BusHolder {
  application::EventBus bus{20};
};

struct ClientWorld : BusHolder, SettingsWorld {
  explicit ClientWorld(const Options& options = Options(), const char* version = "15.0.3.7")
      : SettingsWorld(options)
  {
    facade->localRepo()->creator().registerType<FakeLocalComputer>();
    facade->localRepo()->creator().registerType<application::dm::ProductVersion>();
    computer = facade->instance<FakeLocalComputer>();
    facade->instanceOfProductVersion()->set(tirem::VersionInfo(version));
  }
  BusRecord probe{bus};
  SmartPtr<FakeLocalComputer> computer;
};

// The visible top-level window of the class, or null.
template <class D>
D* openWindow()
{
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (auto* found = qobject_cast<D*>(widget); found && found->isVisible()) return found;
  return nullptr;
}

// Types the entry into a password prompt and confirms it as a person does;
// whether the prompt is still open.
inline bool enterPassword(NRVbasicDialog* prompt, const QString& entry)
{
  QPointer<NRVbasicDialog> alive(prompt);
  prompt->lineEdit()->clear();
  QTest::keyClicks(prompt->lineEdit(), entry);
  EXPECT_TRUE(click(prompt, QStringLiteral("OK")));
  letRun();
  settle();
  return alive && alive->isVisible();
}

// The colour of a widget's pixel, as painted.
inline QColor pixelOf(QWidget& widget, QPoint where)
{
  return widget.grab().toImage().pixelColor(where);
}

// Whether some pixel of the widget is within `slack` of `colour` in every
// channel (antialiased text rarely hits it exactly).
inline bool paints(QWidget& widget, const QColor& colour, int slack = 24)
{
  const QImage picture = widget.grab().toImage();
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x) {
      const QColor c = picture.pixelColor(x, y);
      if (std::abs(c.red() - colour.red()) <= slack && std::abs(c.green() - colour.green()) <= slack &&
          std::abs(c.blue() - colour.blue()) <= slack)
        return true;
    }
  return false;
}

}  // namespace client::testing
