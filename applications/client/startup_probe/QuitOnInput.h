#pragma once
// The probes' way to end: "quit" on standard input ends the event loop with
// hx_Quit, as the client's last state does. Needs the program's application
// object; main thread only. The end of input only stops the watching.
#include "ErrorID.h"
#include "private/TiremApplication.h"
// Qt after the foundation's headers: its keyword macros would rename the
// signals' emit.
#include <QCoreApplication>
#include <QSocketNotifier>

#include <string>

#include <unistd.h>

namespace client::probe {

inline void quitOnInput()
{
  auto* input = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, QCoreApplication::instance());
  QObject::connect(input, &QSocketNotifier::activated, [input] {
    char buffer[256];
    const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (got <= 0) input->setEnabled(false);
    if (got > 0 && std::string(buffer, static_cast<std::size_t>(got)).find("quit") != std::string::npos)
      hx::TiremApplication::GetSingletonPtr()->exit(hx::hx_Quit);
  });
}

}  // namespace client::probe
