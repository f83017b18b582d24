#pragma once
// application::presentation::UI::HtmlWindow: a web page in a window of its
// own, sized, placed, decorated and timed as the page's meta tags say
// (HtmlProperties), for instance a frameless splash page centred on the
// screen under the pointer that goes after a few seconds. The window renders
// nothing itself: it opens an HTML control (HtmlControlLCI) once the page's
// properties have arrived, and passes the control's changes, and its own 7
// (lifetime over) and 8 (page or properties not loaded), to the owner's
// callback, always queued, never from inside a control's or timer's call.
//
// Without a control on the platform nothing opens, no timer runs, show and
// hide do nothing and isVisible is false; the owner hears nothing further.
//
// Thread rule: the thread that creates the window (the Qt main thread) with
// a queue; the properties' result and the lifetime's end reach it there.
// Destroy it there too: destruction stops the timer, closes the control and
// drops the callback and every connection.
#include "delegate/CallBack.h"
#include "ErrorID.h"
#include "graphic/Rect.h"
#include "html_control/HtmlControlLCI.h"
#include "html_control/HtmlProperties.h"
#include "policies/SingleThreadPolicy.h"

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <string>

namespace service {
class ServiceRepository;
}

namespace application::presentation::UI {

class HtmlWindow : public hx::delegate::CallBack, public hx::SingleThreadPolicy {
public:
  using HtmlChange = app_elements::window::HtmlControlLCI::HtmlChange;
  using Callback = boost::function<void(HtmlChange)>;

  // Makes the window and starts fetching the page's properties; the window
  // opens later, when they have arrived.
  static boost::shared_ptr<HtmlWindow> create(const std::string& url, service::ServiceRepository* repository,
                                              const Callback& callback, const hx::Rect& fallbackRect,
                                              unsigned fallbackLifetimeMs);
  ~HtmlWindow() override;
  HtmlWindow(const HtmlWindow&) = delete;
  HtmlWindow& operator=(const HtmlWindow&) = delete;

  // Stores the arguments and starts fetching the properties.
  void setup(const std::string& url, service::ServiceRepository* repository, const Callback& callback,
             const hx::Rect& fallbackRect, unsigned fallbackLifetimeMs);

  // The frame's show / hide; nothing without a control.
  void show();
  void hide();
  // The frame's isVisible; false without a control.
  bool isVisible();
  // Stops the lifetime timer if it runs.
  void stopTimer();
  // Closes and releases the control; afterwards there is none.
  void finishWindow();
  // stopTimer, then finishWindow.
  void destroy();

  // Receiver of the properties' result: opens the view, or reports 8 and
  // logs why the page could not be loaded.
  void onPropertiesRetrieved(hx::ErrorID error);
  // Opens the control's window with the page's properties (only while the
  // last error is 0).
  void createView();
  // Receiver of the control's changes and of the window's own: 7 hides the
  // frame; the owner hears every change, queued on the current thread.
  void onHtmlStateChange(HtmlChange change);

  const HtmlProperties& properties() const { return mProperties; }
  hx::ErrorID lastError() const { return mLastError; }

private:
  HtmlWindow();
  // The lifetime time-out of that start has ended, as a call queued to this
  // thread; one stopped meanwhile no longer counts.
  void onLifetimeOver(std::uint64_t generation);
  // The queued half of onHtmlStateChange.
  void tellOwner(HtmlChange change);

  HtmlProperties mProperties;
  service::ServiceRepository* mServiceRepository = nullptr;
  hx::Rect mFallbackRect;
  std::uint32_t mFallbackLifetimeMs = 0;
  hx::ErrorID mLastError = hx::NoError;
  app_elements::window::HtmlControlLCI* mControl = nullptr;
  Callback mCallback;
  long mLifetimeTimer = -1;
  // Counts the starts and stops of the lifetime time-out.
  std::uint64_t mLifetimeGeneration = 0;
};

}  // namespace application::presentation::UI
