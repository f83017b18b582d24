#pragma once
// nvnc::ClipboardBridge: the X CLIPBOARD selection and the viewers' cut
// text. A new CLIPBOARD owner (XFixes selection events) is asked for its
// text (UTF8_STRING, else STRING), which goes to the viewers as Latin-1 with
// "?" for characters outside it. Text from a viewer (Latin-1) makes this
// helper the owner, serving TARGETS, UTF8_STRING and STRING.
//
// Thread rule: the thread that owns the X connection drives it.
#include <functional>
#include <string>

typedef struct _XDisplay Display;
union _XEvent;

namespace nvnc {

// UTF-8 to Latin-1: characters above U+00FF and malformed bytes become "?".
std::string utf8ToLatin1(const std::string& utf8);
std::string latin1ToUtf8(const std::string& latin1);

class ClipboardBridge {
public:
  using Sink = std::function<void(const std::string& latin1)>;

  // `sink` gets every text that a new owner of CLIPBOARD holds.
  ClipboardBridge(Display* display, Sink sink);
  ~ClipboardBridge();
  ClipboardBridge(const ClipboardBridge&) = delete;
  ClipboardBridge& operator=(const ClipboardBridge&) = delete;

  // False when the server has no XFixes extension.
  bool open(std::string& error);
  // Takes selection events; true when the event was one.
  bool handleEvent(_XEvent& event);
  // Owns CLIPBOARD with `latin1` from now on.
  void setFromViewer(const std::string& latin1);

private:
  void request(unsigned long target, unsigned long time);
  void answer(const _XEvent& event);

  Display* mDisplay;
  Sink mSink;
  unsigned long mWindow = 0;
  int mFixesEvent = -1;
  unsigned long mClipboard = 0;
  unsigned long mUtf8 = 0;
  unsigned long mTargets = 0;
  unsigned long mProperty = 0;
  std::string mOwned;
  bool mOwning = false;
};

}  // namespace nvnc
