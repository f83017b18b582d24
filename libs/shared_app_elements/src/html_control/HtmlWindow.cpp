#include "html_control/HtmlWindow.h"

#include "delegate/bind_w_args.h"
#include "html_control/URLRequestRMI.h"
#include "log/FullLog.h"
#include "private/TiremApplicationBase.h"
#include "threading/Post.h"
#include "threading/ThreadObj.h"
#include "time/TimeOutTimer.h"
#include "transport/Url.h"

#include <climits>

namespace application::presentation::UI {

using app_elements::window::HtmlControlLCI;

namespace {

// The thread information of the application's main thread; the calling
// thread's where no application object runs.
SmartPtr<hx::threading::ThreadInfo> uiThread()
{
  if (hx::TiremApplicationBase* application = hx::TiremApplicationBase::mTiremApplicationBase.load())
    return application->getHandle();
  return hx::threading::currentThreadInfo();
}

}  // namespace

HtmlWindow::HtmlWindow() = default;

boost::shared_ptr<HtmlWindow> HtmlWindow::create(const std::string& url, service::ServiceRepository* repository,
                                                 const Callback& callback, const hx::Rect& fallbackRect,
                                                 unsigned fallbackLifetimeMs)
{
  boost::shared_ptr<HtmlWindow> window(new HtmlWindow());
  window->setup(url, repository, callback, fallbackRect, fallbackLifetimeMs);
  return window;
}

HtmlWindow::~HtmlWindow()
{
  // The timer first: once stop has returned its function has finished, so
  // nothing is queued to this object after the connections are cut.
  destroy();
  disconnect_all();
  mCallback.clear();
}

void HtmlWindow::setup(const std::string& url, service::ServiceRepository* repository, const Callback& callback,
                       const hx::Rect& fallbackRect, unsigned fallbackLifetimeMs)
{
  mLastError = hx::NoError;
  mControl = nullptr;
  mFallbackRect = fallbackRect;
  mFallbackLifetimeMs = fallbackLifetimeMs;
  mCallback = callback;
  mServiceRepository = repository;
  mProperties.setServiceRepository(repository);

  // The result comes back as a call queued to this window's thread, dropped
  // once the window has cut its connections.
  const SmartPtr<hx::threading::ThreadInfo> thread = getThreadInfo();
  HtmlWindow* self = this;
  mProperties.retrieve(
      sl::Url(url),
      [self, thread](hx::ErrorID error) {
        hx::threading::post2thread(thread, SmartPtr<hx::delegate::Foo_w_ArgsBase>(hx::delegate::bind_w_args(
                                               self, &HtmlWindow::onPropertiesRetrieved, error, thread, nullptr)));
      },
      HtmlProperties::splashCenterPos());
}

void HtmlWindow::show()
{
  if (mControl != nullptr && mControl->frame() != nullptr) mControl->frame()->show();
}

void HtmlWindow::hide()
{
  if (mControl != nullptr && mControl->frame() != nullptr) mControl->frame()->hide();
}

bool HtmlWindow::isVisible()
{
  return mControl != nullptr && mControl->frame() != nullptr && mControl->frame()->isVisible();
}

void HtmlWindow::stopTimer()
{
  if (mLifetimeTimer == -1) return;
  hx::time::TimeOutTimer::stop(mLifetimeTimer);
  mLifetimeTimer = -1;
  ++mLifetimeGeneration;
}

void HtmlWindow::finishWindow()
{
  if (mControl == nullptr) return;
  HtmlControlLCI* control = mControl;
  mControl = nullptr;
  control->getHtmlEvent().disconnect(this);
  control->close(true);
}

void HtmlWindow::destroy()
{
  stopTimer();
  finishWindow();
}

void HtmlWindow::onPropertiesRetrieved(hx::ErrorID error)
{
  mLastError = error;
  if (error == hx::NoError) {
    createView();
    return;
  }
  onHtmlStateChange(HtmlControlLCI::HTML_LOAD_FAILED);
  HX_LOG(hx::LogError) << "could not load ' " << mProperties.url << " ' due to: " << error;
}

void HtmlWindow::createView()
{
  if (mLastError != hx::NoError || mControl != nullptr) return;
  mControl = HtmlControlLCI::create();
  if (mControl == nullptr) return;
  mControl->getHtmlEvent().connect(this, &HtmlWindow::onHtmlStateChange);

  const hx::Rect rect = mProperties.rect.isEmpty() ? mFallbackRect : mProperties.rect;
  const std::uint32_t lifetimeMs = mProperties.lifetimeMs > 0 ? mProperties.lifetimeMs : mFallbackLifetimeMs;
  mControl->openWindow(mProperties.title, mProperties.chrome, mProperties.type, mProperties.hasSystemChrome, 0, rect,
                       true, uiThread());
  if (HtmlControlLCI::Frame* frame = mControl->frame()) frame->setColorKey(mProperties.colorkey, 0);
  mControl->setUrlRequest(SmartPtr<app_elements::window::URLRequestRMI>(
      new app_elements::window::URLRequestRMI(mProperties.url)));

  if (lifetimeMs == 0) return;
  // The time-out runs on the timer's thread; the frame and the owner's
  // callback are touched on this window's thread only.
  const SmartPtr<hx::threading::ThreadInfo> thread = getThreadInfo();
  HtmlWindow* self = this;
  // A lifetime beyond the timer's range waits as long as it can.
  const int ms = lifetimeMs > static_cast<std::uint32_t>(INT32_MAX) ? INT32_MAX : static_cast<int>(lifetimeMs);
  const std::uint64_t generation = ++mLifetimeGeneration;
  mLifetimeTimer = hx::time::TimeOutTimer::start(
      ms,
      [self, thread, generation] {
        hx::threading::post2thread(thread, SmartPtr<hx::delegate::Foo_w_ArgsBase>(hx::delegate::bind_w_args(
                                               self, &HtmlWindow::onLifetimeOver, generation, thread, nullptr)));
      },
      "createView");
}

void HtmlWindow::onLifetimeOver(std::uint64_t generation)
{
  if (generation != mLifetimeGeneration || mLifetimeTimer == -1) return;
  mLifetimeTimer = -1;
  onHtmlStateChange(HtmlControlLCI::HTML_LIFETIME_OVER);
}

void HtmlWindow::onHtmlStateChange(HtmlChange change)
{
  if (change == HtmlControlLCI::HTML_LIFETIME_OVER && mControl != nullptr) hide();
  if (!mCallback) return;
  // Through the window, so that a change still queued when the window goes
  // reaches no owner any more.
  hx::threading::post2current(SmartPtr<hx::delegate::Foo_w_ArgsBase>(hx::delegate::bind_w_args(
      this, &HtmlWindow::tellOwner, change, hx::threading::currentThreadInfo(), nullptr)));
}

void HtmlWindow::tellOwner(HtmlChange change)
{
  if (mCallback) mCallback(change);
}

}  // namespace application::presentation::UI
