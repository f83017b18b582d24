#include "delegate/ForwarderConnection.h"

namespace sigfwd {

connection::connection(QObject* forwarder, result code) : mResult(code), mForwarder(forwarder)
{
  if (code != result_connected) free_qobj();
}

void connection::disconnect()
{
  free_qobj();
  mResult = result_disconnected;
}

void connection::free_qobj()
{
  delete mForwarder.data();
  mForwarder = nullptr;
}

}  // namespace sigfwd
