#pragma once
// service::messaging::SlotFileStore: the file operations behind the slot
// files, replaceable by tests (see libs/manager/src/unix/Replaceable.h).
// A file is replaced, never rewritten in place: the new bytes go to a fresh
// file in the same folder (created exclusively, so no planted link is
// followed), which is then renamed over the target; a failure on the way
// leaves the previous file as it was. Any thread; no state of its own.
#include "unix/Replaceable.h"

#include "ErrorID.h"

#include <string>

namespace service::messaging {

class SlotFileStore {
public:
  virtual ~SlotFileStore() = default;
  // NoError; hx_CouldNotOpenFile when no new file can be made beside the
  // target; hx_CouldNotWriteFile when writing, closing or the rename fails.
  virtual hx::ErrorID replace(const std::string& path, const std::string& bytes);
  // The file's bytes; false when it cannot be read.
  virtual bool read(const std::string& path, std::string& bytes);
  // unlink; false when it fails.
  virtual bool remove(const std::string& path);

protected:
  // Writes all bytes to the open file; false on a failure.
  virtual bool writeAll(int fd, const std::string& bytes);
};

hx::platform::Replaceable<SlotFileStore>& slotFileStore();

}  // namespace service::messaging
