#pragma once
// hx::io::Console: the process's console window. This platform has no console
// windows to open or attach to; every operation does nothing and returns 2,
// which callers read as "not done" (a caller whose attach fails falls back to
// alloc and receives 2 again). Safe from any thread.

namespace hx::io {

class Console {
public:
  Console() = delete;

  // Opens a console window for the process.
  static int alloc();
  // Attaches the process to the console of process `processId`.
  static int attach(long processId);
  // Leaves the process's console.
  static int detach();
};

}  // namespace hx::io
