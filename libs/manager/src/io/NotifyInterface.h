#pragma once
// hx::io::NotifyInterface: a listener that a hx::io::Path tells when it reads
// a changed modification date of its entry (Path::registerNotify). The Path
// calls onChange on the thread that read the entry, while it holds its
// listener lock: a listener must not register or unregister on the same Path
// from inside onChange, and should hand real work to its own thread.
namespace hx::io {

// The kinds of change; only the change of the modification date exists.
enum Notify : int {
  NOTIFY_MODIFICATION_DATE = 0,
};

class NotifyInterface {
public:
  virtual ~NotifyInterface();
  virtual void onChange(Notify kind) = 0;
};

}  // namespace hx::io
