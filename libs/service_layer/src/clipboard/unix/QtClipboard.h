#pragma once
// service::QtClipboard: the clipboard binding of the desktop, on QClipboard's
// CLIPBOARD selection. Content by value goes out as plain MIME data; content
// by reference as MIME data that lists the formats and the marker type and
// asks the listeners for the bytes when an application pastes one
// (onClipboardRendering with false, on the GUI thread, answered with what
// the listener places during that call). Every change of the clipboard,
// ours included, raises onClipboardChanged with the mapped formats and a
// content id counted here; losing content we placed raises
// onClipboardReleased.
//
// Thread rule: QClipboard is used on the application object's thread only;
// a call from another thread is posted there and waited for; the waiting
// thread holds its queued calls back meanwhile, so that they keep their
// order behind the call. Only the binding's end is not waited for: it may
// come on a thread the GUI thread is waiting for (an RPC server's, at
// shutdown), so its clean-up is posted, and what Qt still holds (the
// change connection, content placed by reference) no longer reaches the
// binding from then on. Without an application
// object nothing is placed and reads answer hx_NotSupportedFeature.
#include "clipboard/ClipboardLCI.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class QObject;

namespace service {

namespace clipboard_unix {
struct BindingLife;
}

class QtClipboard : public ClipboardLCI {
public:
  QtClipboard();
  ~QtClipboard() override;

  void acquireClipboard() override {}
  void releaseClipboard() override {}
  void setClipboardData(const DataList& data) override;
  void setClipboardRef(const FormatList& formats) override;
  bool isClipboardOwner(unsigned int contentId) const override;
  void getClipboardFormats(FormatList& formats, unsigned int& contentId) override;
  hx::ErrorID getClipboardData(ClipboardRawData& data, const std::string& format) override;

  // For the reference data: the bytes the listeners place for one format.
  std::optional<std::string> renderOnDemand(const std::string& format);

private:
  // Runs `call` on the GUI thread and waits; false without an application.
  bool onGuiThread(const std::function<void()>& call) const;
  void onDataChanged();

  // Shared with the change connection and the content placed by reference,
  // which reach the binding through it while it lives.
  std::shared_ptr<clipboard_unix::BindingLife> mLife;
  std::unique_ptr<QObject> mReceiver;
  std::atomic<unsigned> mContentId{0};
  std::atomic<bool> mOwned{false};
  // Set while the listeners render on the GUI thread, and what they placed.
  bool mRendering = false;
  std::optional<DataList> mAnswer;
};

}  // namespace service
