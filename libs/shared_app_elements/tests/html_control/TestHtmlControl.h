#pragma once
// A stand-in HTML control for the window's tests: it records what the
// window asks of it in a journal that outlives it, frees itself on
// close(true) as a platform control does, and raises changes when the test
// says so. The maker installs itself as the platform's for its lifetime.
#include "html_control/HtmlControlLCI.h"
#include "html_control/URLRequestRMI.h"
#include "html_control/unix/HtmlControlMaker.h"
#include "threading/ThreadInfo.h"

#include <memory>
#include <string>
#include <vector>

namespace app_elements::testing {

struct ControlJournal {
  struct Open {
    std::string title;
    std::uint32_t chrome = 0;
    std::string type;
    bool systemFrame = false;
    std::uint32_t reserved = 99;
    hx::Rect rect;
    bool activate = false;
    SmartPtr<hx::threading::ThreadInfo> uiThread;
  };
  std::vector<std::string> calls;  // in order: "openWindow", "setColorKey", "hide", ...
  std::vector<Open> opens;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> colorKeys;
  std::vector<SmartPtr<window::URLRequestRMI>> requests;
  std::vector<bool> closes;
  bool visible = false;
  window::HtmlControlLCI* live = nullptr;  // the control while it exists

  int count(const std::string& call) const
  {
    int n = 0;
    for (const std::string& c : calls) n += c == call;
    return n;
  }
};

class TestHtmlControl : public window::HtmlControlLCI, private window::HtmlControlLCI::Frame {
public:
  explicit TestHtmlControl(std::shared_ptr<ControlJournal> journal) : mJournal(std::move(journal))
  {
    mJournal->live = this;
  }
  ~TestHtmlControl() override { mJournal->live = nullptr; }

  // Emits a change as the platform control would, on the calling thread.
  void raise(HtmlChange change) { mHtmlEvent(change); }

  void openWindow(const std::string& title, std::uint32_t chrome, const std::string& type, bool systemFrame,
                  std::uint32_t reserved, const hx::Rect& rect, bool activate,
                  const SmartPtr<hx::threading::ThreadInfo>& uiThread) override
  {
    mJournal->calls.push_back("openWindow");
    mJournal->opens.push_back({title, chrome, type, systemFrame, reserved, rect, activate, uiThread});
  }
  void close(bool release) override
  {
    mJournal->calls.push_back("close");
    mJournal->closes.push_back(release);
    if (release) delete this;
  }
  void setUrlRequest(const SmartPtr<window::URLRequestRMI>& request) override
  {
    mJournal->calls.push_back("setUrlRequest");
    mJournal->requests.push_back(request);
  }
  window::HtmlControlLCI::Frame* frame() override { return this; }
  std::string lastRequest() override { return "request"; }
  void loadUrl(const std::string&) override { mJournal->calls.push_back("loadUrl"); }
  std::string url() override { return std::string(); }
  void reload() override { mJournal->calls.push_back("reload"); }
  void stop() override { mJournal->calls.push_back("stop"); }
  void back() override { mJournal->calls.push_back("back"); }
  void forward() override { mJournal->calls.push_back("forward"); }
  void setTitle(const std::string&) override { mJournal->calls.push_back("setTitle"); }
  std::string title() override { return std::string(); }
  void setRect(const hx::Rect&) override { mJournal->calls.push_back("setRect"); }
  hx::Rect rect() override { return hx::Rect(); }
  void setChrome(std::uint32_t) override { mJournal->calls.push_back("setChrome"); }
  std::uint32_t chrome() override { return 0; }
  void executeScript(const std::string&) override { mJournal->calls.push_back("executeScript"); }

private:
  void setColorKey(std::uint32_t colorKey, std::uint32_t reserved) override
  {
    mJournal->calls.push_back("setColorKey");
    mJournal->colorKeys.emplace_back(colorKey, reserved);
  }
  void hide() override
  {
    mJournal->calls.push_back("hide");
    mJournal->visible = false;
  }
  void show() override
  {
    mJournal->calls.push_back("show");
    mJournal->visible = true;
  }
  bool isVisible() override { return mJournal->visible; }

  std::shared_ptr<ControlJournal> mJournal;
};

// Makes test controls while it lives; the real maker (none) comes back after.
class TestControlMaker : public window::HtmlControlMaker {
public:
  TestControlMaker() { mPrevious = window::htmlControlMaker().replace(this); }
  ~TestControlMaker() override { window::htmlControlMaker().replace(mPrevious); }
  TestControlMaker(const TestControlMaker&) = delete;
  TestControlMaker& operator=(const TestControlMaker&) = delete;

  window::HtmlControlLCI* make() override
  {
    ++made;
    return new TestHtmlControl(journal);
  }

  std::shared_ptr<ControlJournal> journal = std::make_shared<ControlJournal>();
  int made = 0;

private:
  window::HtmlControlMaker* mPrevious = nullptr;
};

}  // namespace app_elements::testing
