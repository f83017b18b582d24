#include "presentation/CreateTypeLock.h"

namespace sl {

// Made before the other static objects, since records are built from the
// static initialisers of any unit.
hx::threading::ReaderWriterLockable gCreateTypeLock __attribute__((init_priority(1001)));

namespace detail {

CreateWriteHold::CreateWriteHold() : mDroppedRead(gCreateTypeLock.IsRdLocked())
{
  if (mDroppedRead) gCreateTypeLock.release_read();
  gCreateTypeLock.acquire_write();
}

CreateWriteHold::~CreateWriteHold()
{
  gCreateTypeLock.release_write();
  if (mDroppedRead) gCreateTypeLock.acquire_read();
}

}  // namespace detail
}  // namespace sl
