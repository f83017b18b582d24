#include "threading/ManagedServerProcess.h"

namespace hx::threading {

ManagedServerProcess::ManagedServerProcess() = default;
ManagedServerProcess::~ManagedServerProcess() = default;

void ManagedServerProcess::setListeningAddress(const std::string& interface, int port)
{
  mInterface = interface;
  mPort = port;
}

const std::string& ManagedServerProcess::interface() const { return mInterface; }

int ManagedServerProcess::port() const { return mPort; }

}  // namespace hx::threading
