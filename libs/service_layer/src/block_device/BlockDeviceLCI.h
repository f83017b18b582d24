#pragma once
// service::block_device::BlockDeviceLCI: what the file stream server needs
// of a local device: open and close with access-mode bits, positioned
// reads and writes, truncation at the position, and change notification.
//
// Thread rule: the server calls a device from its owning thread only.
// Bad input: a position past the end is the device's to clamp or refuse
// (with an error); reads and writes return how much they did.
#include "ErrorID.h"
#include "delegate/Obj.h"
#include "io/File.h"
#include "io/NotifyInterface.h"

#include <cstdint>

namespace hx::mem {
class MemoryAtomList;
}

namespace service::block_device {

class BlockDeviceLCI : public hx::smart_ptr::Obj {
public:
  ~BlockDeviceLCI() override = default;
  virtual bool isOpened() const = 0;
  virtual hx::ErrorID open(hx::io::File::AccessMode mode) = 0;
  virtual hx::ErrorID close() = 0;
  virtual hx::ErrorID flush() = 0;
  // Appends up to n bytes at the position to out and advances; the count.
  virtual unsigned read(hx::mem::MemoryAtomList& out, unsigned n) = 0;
  // Writes at the position; the count written.
  virtual unsigned write(const hx::mem::MemoryAtomList& data) = 0;
  // Cuts the data at the position.
  virtual hx::ErrorID truncate() = 0;
  virtual hx::ErrorID seek(int position, hx::io::SEEK_MODE mode) = 0;
  virtual unsigned length() const = 0;
  virtual void registerNotify(hx::io::NotifyInterface* receiver, hx::io::Notify notification) = 0;
  virtual void unregisterNotify(hx::io::NotifyInterface* receiver) = 0;
  // Looks for changes now and tells the registered receivers.
  virtual void inspectChanges() = 0;
};

}  // namespace service::block_device
