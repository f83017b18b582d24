#include "applet/unix/ActivationSource.h"

#include <QGuiApplication>
#include <QMetaObject>
#include <QObject>

namespace {

class ApplicationStateWatch : public ActivationSource::Watch {
public:
  explicit ApplicationStateWatch(const std::function<void()>& onActivated)
  {
    auto* application = qGuiApp;
    if (!application) return;
    mConnection = QObject::connect(application, &QGuiApplication::applicationStateChanged, application,
                                   [onActivated](Qt::ApplicationState state) {
                                     if (state == Qt::ApplicationActive && onActivated) onActivated();
                                   });
  }
  ~ApplicationStateWatch() override { QObject::disconnect(mConnection); }

private:
  QMetaObject::Connection mConnection;
};

}  // namespace

ActivationSource::Watch::~Watch() = default;

ActivationSource::ActivationSource() = default;
ActivationSource::~ActivationSource() = default;

std::unique_ptr<ActivationSource::Watch> ActivationSource::watch(const std::function<void()>& onActivated)
{
  return std::make_unique<ApplicationStateWatch>(onActivated);
}

hx::platform::Replaceable<ActivationSource>& activationSource()
{
  static hx::platform::Replaceable<ActivationSource> source;
  return source;
}
