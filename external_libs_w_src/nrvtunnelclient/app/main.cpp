// tunnelclient: the tunnel client as a program of its own. Forwards a local
// port as its options say until it gets SIGINT or SIGTERM (exit status 16,
// stopped by the user) or a failure ends it; the exit status is the run's
// result (0 ok, 1 bad options, 2 cannot listen, 3 gateway not reached,
// 4 proxy credentials refused, 8 destination refused).
#include "TunnelClientApp.h"

#include <boost/asio/signal_set.hpp>

#include <signal.h>

int main(int argc, char** argv)
{
  tx::TunnelClientApp app;
  app.initConfiguration(argc, argv);
  boost::asio::signal_set stopSignals(app.context().ioService(), SIGINT, SIGTERM);
  stopSignals.async_wait([&app](const boost::system::error_code& ec, int /*signal*/) {
    if (!ec)
      app.stop(tx::TunnelClientApp::ExitStoppedByUser);
  });
  return app.run(boost::function<void()>());
}
