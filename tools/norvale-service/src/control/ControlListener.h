#pragma once
// The "control" listener: one JSON command per line in, one JSON answer per
// line out (Control.h). It runs on threads of its own, apart from the
// service's network thread, so that a command that waits (log.wait) holds up
// nobody but its own client. A line over kMaxLine bytes is answered with an
// error and ends its connection; at most kMaxClients clients at once.
//
// Construct, listen and stop from one owning thread; stop (or the
// destructor) ends every client and joins the threads.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace nsvc::control {

class ControlListener {
public:
  static constexpr std::size_t kMaxLine = 16 * 1024 * 1024 + 64 * 1024;  // a web body of 16 MiB fits
  static constexpr std::size_t kMaxClients = 16;

  // Answers each line with `handler` (Control::run), on the client's thread.
  using Handler = std::function<std::string(std::string_view)>;
  explicit ControlListener(Handler handler);
  ~ControlListener();
  ControlListener(const ControlListener&) = delete;
  ControlListener& operator=(const ControlListener&) = delete;

  // Binds 127.0.0.1:port (0: a free one); throws
  // boost::system::system_error when the port cannot be bound.
  std::uint16_t listen(std::uint16_t port);
  // Starts serving the clients that connect (after listen).
  void start();
  void stop();

private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace nsvc::control
