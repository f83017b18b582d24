#pragma once
// app_elements::window::HtmlControlLCI: the HTML control, the platform's
// window that shows a web page. The HTML window (HtmlWindow) opens it with
// the properties the page declares, hands it the object that receives the
// page's address requests, and shows, hides and colour-keys it through its
// frame. The control reports what happens as HtmlChange numbers through its
// change signal (getHtmlEvent).
//
// create() asks the platform layer (unix/HtmlControlMaker.h) for a control;
// this platform has none, so the product never gets one. The caller owns a
// control it is given until it calls close(true), which releases it.
//
// Thread rule: a control is used on the thread that opened it (the UI
// thread named in openWindow), and emits its changes there.
#include "delegate/Signal.h"
#include "delegate/SmartPtr.h"
#include "graphic/Rect.h"
#include "html_control/WindowVocabulary.h"

#include <cstdint>
#include <string>

namespace hx::threading {
class ThreadInfo;
}

namespace app_elements::window {

class URLRequestRMI;

class HtmlControlLCI {
public:
  // What a control reports. 7 and 8 come from the HTML window itself; the
  // control raises the others, and may raise numbers of its own beyond the
  // named ones.
  enum HtmlChange : std::uint32_t {
    // The page is ready to be shown.
    HTML_READY = 1,
    // The page made a request; lastRequest gives its text.
    HTML_REQUEST = 5,
    // The window's lifetime is over.
    HTML_LIFETIME_OVER = 7,
    // Loading the page or its properties failed.
    HTML_LOAD_FAILED = 8,
  };
  using ChangeSignal = hx::delegate::signal1<HtmlChange>;

  // The frame of the control's window.
  class Frame {
  public:
    virtual ~Frame() = default;
    // The colour number that counts as transparent (0xff00ff is magenta);
    // the second value is passed as 0.
    virtual void setColorKey(std::uint32_t colorKey, std::uint32_t reserved) = 0;
    virtual void hide() = 0;
    virtual void show() = 0;
    virtual bool isVisible() = 0;
  };

  // The platform's control; null on this platform.
  static HtmlControlLCI* create();

  // Opens the window with the page's title, CHROME bits, TYPE name and
  // whether it gets the system's own frame, on the rectangle given, run by
  // the UI thread. The fifth value is passed as 0 and the flag as true.
  virtual void openWindow(const std::string& title, std::uint32_t chrome, const std::string& type,
                          bool systemFrame, std::uint32_t reserved, const hx::Rect& rect, bool activate,
                          const SmartPtr<hx::threading::ThreadInfo>& uiThread) = 0;
  // Closes the window; with release true the control frees itself, and the
  // caller must not use it afterwards.
  virtual void close(bool release) = 0;
  // The object that receives the page's address requests.
  virtual void setUrlRequest(const SmartPtr<URLRequestRMI>& request) = 0;
  // The window's frame; it lives as long as the control.
  virtual Frame* frame() = 0;
  // The text of the page's last request (read when the control reports 5).
  virtual std::string lastRequest() = 0;
  // Loads another address into the open window.
  virtual void loadUrl(const std::string& url) = 0;
  // The address shown.
  virtual std::string url() = 0;
  virtual void reload() = 0;
  // Stops loading.
  virtual void stop() = 0;
  virtual void back() = 0;
  virtual void forward() = 0;
  virtual void setTitle(const std::string& title) = 0;
  virtual std::string title() = 0;
  // Moves and sizes the window.
  virtual void setRect(const hx::Rect& rect) = 0;
  virtual hx::Rect rect() = 0;
  // Replaces the CHROME bits of the open window.
  virtual void setChrome(std::uint32_t chrome) = 0;
  virtual std::uint32_t chrome() = 0;
  // Runs a script of the page's own in the page.
  virtual void executeScript(const std::string& script) = 0;

  // The change signal; emitted on the control's thread.
  virtual ChangeSignal& getHtmlEvent() { return mHtmlEvent; }

  virtual ~HtmlControlLCI();

protected:
  ChangeSignal mHtmlEvent;
};

}  // namespace app_elements::window
