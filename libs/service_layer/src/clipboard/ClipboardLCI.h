#pragma once
// service::ClipboardLCI: the program's interface to the computer's own
// clipboard. One instance per process (create); the clipboard server of
// "SystemClipboard" holds it, places the peer's content on it by value or by
// reference (bytes supplied on demand through onClipboardRendering), reads
// local formats from it and learns of local changes through its listeners.
//
// Which binding create makes is decided by the platform slot (Platform):
// the real one talks to the desktop's clipboard, a test installs its own.
//
// Thread rule: create and the destructor serialise on one process-wide lock;
// the listener set has its own re-entrant lock, held while a binding calls
// the listeners, so a listener that unregisters waits for a running call
// and is never called afterwards. Bindings say on which thread they call.
// Bad input: registering a listener twice keeps one entry; removing an
// absent one is ignored.
#include "clipboard/ClipboardFormats.h"
#include "delegate/Obj.h"
#include "delegate/SmartPtr.h"
#include "ErrorID.h"
#include "threading/CountableEvent.h"
#include "threading/CreateLockableType.h"
#include "threading/Lockable.h"
#include "unix/Replaceable.h"

#include <functional>
#include <list>
#include <set>
#include <string>

namespace service {

class ClipboardLCI : public hx::smart_ptr::Obj {
public:
  class IClipboardEvent {
  public:
    virtual ~IClipboardEvent() = default;
    // The content changed (also by this program): its formats and an id.
    virtual void onClipboardChanged(const SmartPtr<ClipboardLCI>& /*clipboard*/, const FormatList& /*formats*/,
                                    unsigned int /*contentId*/)
    {
    }
    // An application asks for formats placed by reference: with false the
    // listener produces them first, with true it places what it holds; it
    // places the bytes with setClipboardData before it returns.
    virtual void onClipboardRendering(const SmartPtr<ClipboardLCI>& /*clipboard*/, const FormatList& /*formats*/,
                                      bool /*renderAll*/)
    {
    }
    // Another application took over content this program placed.
    virtual void onClipboardReleased(const SmartPtr<ClipboardLCI>& /*clipboard*/) {}
  };

  // The slot that decides which binding create makes.
  class Platform {
  public:
    virtual ~Platform() = default;
    virtual ClipboardLCI* makeBinding();
  };
  static hx::platform::Replaceable<Platform>& platform();

  ClipboardLCI();
  // Waits, running the thread's queued calls, until no operation is pending.
  ~ClipboardLCI() override;
  ClipboardLCI(const ClipboardLCI&) = delete;
  ClipboardLCI& operator=(const ClipboardLCI&) = delete;

  // The process-wide instance, made when none is registered (or the
  // registered one is already ending).
  static SmartPtr<ClipboardLCI> create();

  virtual void acquireClipboard() = 0;
  virtual void releaseClipboard() = 0;
  virtual void setClipboardData(const DataList& data) = 0;
  // The last name is the marker ClipboardFormats::TIREM_PRESERVED.
  virtual void setClipboardRef(const FormatList& formats) = 0;
  virtual bool isClipboardOwner(unsigned int contentId) const = 0;
  virtual void getClipboardFormats(FormatList& formats, unsigned int& contentId) = 0;
  // 0 with the named format's bytes of the current content.
  virtual hx::ErrorID getClipboardData(ClipboardRawData& data, const std::string& format) = 0;

  void registerEvents(IClipboardEvent* listener);
  void unregisterEvents(IClipboardEvent* listener);
  bool hasPendingOperations() const;
  std::size_t listenerCount() const;

protected:
  // For bindings: each call runs under the set's lock.
  void notifyListeners(const std::function<void(IClipboardEvent&)>& call);
  void raiseChanged(const FormatList& formats, unsigned int contentId);
  void raiseRendering(const FormatList& formats, bool renderAll);
  void raiseReleased();
  // A binding calls this first in its destructor: the instance is no
  // longer handed out.
  void deregisterInstance();

  SmartPtr<hx::threading::CountableEvent> mPendingOperations;
  hx::threading::CreateLockableType<std::set<IClipboardEvent*>> mListeners;

  // Brackets an operation that runs on after its call returned.
  class PendingOperation {
  public:
    explicit PendingOperation(ClipboardLCI& clipboard);
    ~PendingOperation();
    PendingOperation(const PendingOperation&) = delete;
    PendingOperation& operator=(const PendingOperation&) = delete;

  private:
    SmartPtr<hx::threading::CountableEvent> mEvent;
  };
};

}  // namespace service
