#include "x11/ClipboardBridge.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

#include <cstdint>

namespace nvnc {
namespace {

// The largest text taken from another owner, in 32-bit units as Xlib counts
// property lengths; larger texts would need INCR transfers.
constexpr long kMaxPropertyLongs = 4 * 1024 * 1024;

}  // namespace

std::string utf8ToLatin1(const std::string& utf8)
{
  std::string out;
  const auto* s = reinterpret_cast<const unsigned char*>(utf8.data());
  const std::size_t n = utf8.size();
  std::size_t i = 0;
  while (i < n) {
    const unsigned char c = s[i];
    std::size_t length = 0;
    std::uint32_t code = 0;
    if (c < 0x80) {
      length = 1;
      code = c;
    } else if ((c & 0xE0) == 0xC0) {
      length = 2;
      code = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      length = 3;
      code = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      length = 4;
      code = c & 0x07;
    }
    bool valid = length != 0 && i + length <= n;
    for (std::size_t k = 1; valid && k < length; ++k) {
      valid = (s[i + k] & 0xC0) == 0x80;
      code = (code << 6) | (s[i + k] & 0x3F);
    }
    if (!valid) {
      out.push_back('?');
      ++i;
      continue;
    }
    out.push_back(code <= 0xFF ? static_cast<char>(code) : '?');
    i += length;
  }
  return out;
}

std::string latin1ToUtf8(const std::string& latin1)
{
  std::string out;
  for (const char ch : latin1) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

ClipboardBridge::ClipboardBridge(Display* display, Sink sink) : mDisplay(display), mSink(std::move(sink)) {}

ClipboardBridge::~ClipboardBridge()
{
  if (mWindow != 0) XDestroyWindow(mDisplay, mWindow);
}

bool ClipboardBridge::open(std::string& error)
{
  int errorBase = 0;
  if (!XFixesQueryExtension(mDisplay, &mFixesEvent, &errorBase)) {
    error = "the X server has no XFixes extension";
    return false;
  }
  mWindow = XCreateSimpleWindow(mDisplay, DefaultRootWindow(mDisplay), 0, 0, 1, 1, 0, 0, 0);
  mClipboard = XInternAtom(mDisplay, "CLIPBOARD", False);
  mUtf8 = XInternAtom(mDisplay, "UTF8_STRING", False);
  mTargets = XInternAtom(mDisplay, "TARGETS", False);
  mProperty = XInternAtom(mDisplay, "NRVVNCSERVER_CLIPBOARD", False);
  XFixesSelectSelectionInput(mDisplay, mWindow, mClipboard, XFixesSetSelectionOwnerNotifyMask);
  return true;
}

void ClipboardBridge::request(unsigned long target, unsigned long time)
{
  XConvertSelection(mDisplay, mClipboard, target, mProperty, mWindow, time);
  XFlush(mDisplay);
}

bool ClipboardBridge::handleEvent(XEvent& event)
{
  if (mFixesEvent >= 0 && event.type == mFixesEvent + XFixesSelectionNotify) {
    const auto& notify = reinterpret_cast<const XFixesSelectionNotifyEvent&>(event);
    if (notify.selection != mClipboard) return true;
    if (notify.owner == mWindow) return true;
    mOwning = false;
    if (notify.owner != None) request(mUtf8, notify.selection_timestamp);
    return true;
  }
  switch (event.type) {
  case SelectionNotify: {
    const XSelectionEvent& reply = event.xselection;
    if (reply.requestor != mWindow || reply.selection != mClipboard) return true;
    if (reply.property == None) {
      // The owner has no UTF-8 text: ask for Latin-1 once.
      if (reply.target == mUtf8) request(XA_STRING, reply.time);
      return true;
    }
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(mDisplay, mWindow, mProperty, 0, kMaxPropertyLongs, True, AnyPropertyType, &type, &format,
                           &items, &after, &data) == Success &&
        data != nullptr) {
      if (format == 8 && (type == mUtf8 || type == XA_STRING)) {
        const std::string text(reinterpret_cast<const char*>(data), items);
        mSink(type == mUtf8 ? utf8ToLatin1(text) : text);
      }
      XFree(data);
    }
    return true;
  }
  case SelectionRequest:
    answer(event);
    return true;
  case SelectionClear:
    if (event.xselectionclear.window == mWindow && event.xselectionclear.selection == mClipboard) {
      mOwning = false;
      mOwned.clear();
    }
    return true;
  default:
    return false;
  }
}

void ClipboardBridge::answer(const XEvent& event)
{
  const XSelectionRequestEvent& request = event.xselectionrequest;
  XSelectionEvent reply{};
  reply.type = SelectionNotify;
  reply.display = mDisplay;
  reply.requestor = request.requestor;
  reply.selection = request.selection;
  reply.target = request.target;
  reply.time = request.time;
  reply.property = None;
  // Old clients leave the property out and mean the target's name.
  const Atom property = request.property != None ? request.property : request.target;
  if (mOwning && request.selection == mClipboard) {
    if (request.target == mTargets) {
      const Atom targets[] = {mTargets, mUtf8, XA_STRING};
      XChangeProperty(mDisplay, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(targets), 3);
      reply.property = property;
    } else if (request.target == mUtf8 || request.target == XA_STRING) {
      const std::string text = request.target == mUtf8 ? latin1ToUtf8(mOwned) : mOwned;
      XChangeProperty(mDisplay, request.requestor, property, request.target, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
      reply.property = property;
    }
  }
  XSendEvent(mDisplay, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
  XFlush(mDisplay);
}

void ClipboardBridge::setFromViewer(const std::string& latin1)
{
  mOwned = latin1;
  XSetSelectionOwner(mDisplay, mClipboard, mWindow, CurrentTime);
  mOwning = XGetSelectionOwner(mDisplay, mClipboard) == mWindow;
  XFlush(mDisplay);
}

}  // namespace nvnc
