#include "ConnectionForwarder.h"

#include "Log.h"

#include <sstream>

namespace tx {

// One direction of a connection: where it reads, where it writes, its
// end-of-stream flag and the words of its log lines.
struct ConnectionForwarder::Direction {
  SocketPtr Connection::*in;
  SocketPtr Connection::*out;
  bool Connection::*eof;
  int Connection::*readMax;
  // "bytes from '<in>' of connection"
  const char* readFrom;
  // "Cannot write to '<out>' of "
  const char* cannotWrite;
  // "EOF on read on '<in>' of"
  const char* eofOn;
  // "Cannot read on '<in>' of"
  const char* cannotRead;
  void (ConnectionForwarder::*onRead)(const ErrorMessage&, const ByteArrayPtr&, int);
  void (ConnectionForwarder::*onWritten)(const ErrorMessage&, unsigned long, int);
};

namespace {
using C = ConnectionForwarder::Connection;
}  // namespace

ConnectionForwarder::ConnectionForwarder(Context& context) : CallableBase(context) {}

ConnectionForwarder::~ConnectionForwarder()
{
  connections_.clear();
  closing_.clear();
  connectErrorCallback.clear();
}

void ConnectionForwarder::setBackend(ConnectionBackend* backend)
{
  backend_ = backend;
}

ConnectionForwarder::Connection* ConnectionForwarder::find(int id)
{
  const auto it = connections_.find(id);
  return it == connections_.end() ? nullptr : it->second.get();
}

void ConnectionForwarder::add(const SocketPtr& from)
{
  auto c = std::make_unique<Connection>();
  const int id = nextConnectionId_++;
  c->id = id;
  c->from = from;
  connections_[id] = std::move(c);
  TX_LOG(Notice, "Added connection", id);
  if (!backend_) {
    finishConnection(id, ErrorMessage(error::ConnectFailed, "No backend set"));
    return;
  }
  backend_->connect(checkCall(*this, [this, id](const ErrorMessage& result, const SocketPtr& socket) {
    onConnect(result, socket, id);
  }));
}

void ConnectionForwarder::onConnect(const ErrorMessage& result, const SocketPtr& socket, int id)
{
  Connection* c = find(id);
  if (!c)
    return;
  if (result.error != error::NoError) {
    TX_LOG(Notice, "Connect to destination failed for", id, result);
    finishConnection(id, result);
    if (connectErrorCallback)
      connectErrorCallback(result);
    return;
  }
  TX_LOG(Notice, "Connect to destination for", id, "successfull");
  c->dest = socket;
  c->state = 2;
  forwardFromToDest(*c);
  forwardDestToFrom(*c);
}

const ConnectionForwarder::Direction ConnectionForwarder::cFromToDest = {
    &C::from, &C::dest, &C::fromEof, &C::fromReadMax, "bytes from 'from' of connection", "Cannot write to 'dest' of ",
    "EOF on read on 'from' of", "Cannot read on 'from' of", &ConnectionForwarder::onReadFrom,
    &ConnectionForwarder::onWriteToDest};
const ConnectionForwarder::Direction ConnectionForwarder::cDestToFrom = {
    &C::dest, &C::from, &C::destEof, &C::destReadMax, "bytes from 'dest' of connection", "Cannot write to 'from' of ",
    "EOF on read on 'dest' of", "Cannot read on 'dest' of", &ConnectionForwarder::onReadDest,
    &ConnectionForwarder::onWriteToFrom};

void ConnectionForwarder::forwardFromToDest(Connection& c)
{
  startRead(cFromToDest, c);
}

void ConnectionForwarder::forwardDestToFrom(Connection& c)
{
  startRead(cDestToFrom, c);
}

void ConnectionForwarder::onReadFrom(const ErrorMessage& result, const ByteArrayPtr& bytes, int id)
{
  onRead(cFromToDest, result, bytes, id);
}

void ConnectionForwarder::onReadDest(const ErrorMessage& result, const ByteArrayPtr& bytes, int id)
{
  onRead(cDestToFrom, result, bytes, id);
}

void ConnectionForwarder::onWriteToDest(const ErrorMessage& result, unsigned long /*written*/, int id)
{
  onWrite(cFromToDest, result, id);
}

void ConnectionForwarder::onWriteToFrom(const ErrorMessage& result, unsigned long /*written*/, int id)
{
  onWrite(cDestToFrom, result, id);
}

void ConnectionForwarder::startRead(const Direction& dir, Connection& c)
{
  const int id = c.id;
  const auto onRead = dir.onRead;
  (c.*dir.in)->read(c.*dir.readMax, checkCall(*this, [this, onRead, id](const ErrorMessage& r, const ByteArrayPtr& b) {
                      (this->*onRead)(r, b, id);
                    }));
}

void ConnectionForwarder::onRead(const Direction& dir, const ErrorMessage& result, const ByteArrayPtr& bytes,
                                 int id)
{
  Connection* c = find(id);
  if (!c)
    return;
  if (result.error == error::NoError) {
    // The same buffer goes on to the write; the next read starts only when
    // it has been written in full.
    TX_LOG(Debug, "Read", bytes->size(), dir.readFrom, id);
    const std::size_t threshold = static_cast<std::size_t>(cBulkReadThreshold);
    const bool bulk = c->*dir.readMax < 0 ? bytes->size() == threshold : bytes->size() >= threshold;
    c->*dir.readMax = bulk ? cBulkReadBytes : -1;
    const auto onWritten = dir.onWritten;
    (c->*dir.out)->write(bytes, checkCall(*this, [this, onWritten, id](const ErrorMessage& r, unsigned long n) {
                           (this->*onWritten)(r, n, id);
                         }));
  } else if (result.error == error::EndOfStream) {
    // No write is outstanding in this direction now: reads start only after
    // writes have completed.
    TX_LOG(Info, dir.eofOn, id);
    c->*dir.eof = true;
    (c->*dir.out)->writeEof();
    checkFinishedConnection(*c);
  } else {
    TX_LOG(Info, dir.cannotRead, id, result);
    finishConnection(id, result);
  }
}

void ConnectionForwarder::onWrite(const Direction& dir, const ErrorMessage& result, int id)
{
  Connection* c = find(id);
  if (!c)
    return;
  if (result.error != error::NoError) {
    TX_LOG(Info, dir.cannotWrite, id, result);
    finishConnection(id, result);
    return;
  }
  startRead(dir, *c);
}

void ConnectionForwarder::checkFinishedConnection(Connection& c)
{
  if (!c.fromEof || !c.destEof)
    return;
  TX_LOG(Debug, "Finishing", c.id, "as both ends quit their connection");
  finishConnection(c.id, ErrorMessage());
}

void ConnectionForwarder::finishConnection(int id, const ErrorMessage& reason)
{
  const auto it = connections_.find(id);
  if (it == connections_.end())
    return;
  // Out of the table first: late completions of this connection find nothing.
  std::unique_ptr<Connection> c = std::move(it->second);
  connections_.erase(it);
  if (c->from)
    closeSocket(c->from);
  if (c->dest)
    closeSocket(c->dest);
  c.reset();
  TX_LOG(Notice, "Finished connection", id, "caused by", reason);
}

void ConnectionForwarder::closeSocket(const SocketPtr& socket)
{
  // The forwarder keeps the socket until its close completes, not the
  // completion: a completion holding it would keep it alive inside the
  // socket while the close is under way, and in the loop's queue once
  // answered, both beyond dropConnections and so beyond the backend the
  // socket refers to.
  const int closeId = nextCloseId_++;
  closing_[closeId] = socket;
  socket->close(checkCall(*this, [this, closeId](const ErrorMessage&) { closing_.erase(closeId); }));
}

void ConnectionForwarder::shutdown()
{
  TX_LOG(Notice, "Shutting down all connections");
  while (!connections_.empty())
    finishConnection(connections_.begin()->first, ErrorMessage(error::Aborted, "Aborted by user"));
}

void ConnectionForwarder::dropConnections()
{
  connections_.clear();
  closing_.clear();
}

void ConnectionForwarder::dump(int level) const
{
  const LogLevel logLevel = (level >= Debug && level <= Error) ? static_cast<LogLevel>(level) : Debug;
  if (connections_.empty()) {
    TX_LOG(logLevel, "No forwarded connections");
    return;
  }
  std::ostringstream os;
  os.imbue(std::locale::classic());
  os << "\n\tConnection Table\n";
  for (const auto& entry : connections_) {
    const Connection& c = *entry.second;
    os << '\t' << c.id << " fromEof: " << (c.fromEof ? 1 : 0) << " destEof: " << (c.destEof ? 1 : 0) << '\n';
    os << "\t  from: ";
    if (c.from)
      c.from->dumpDebug(os);
    os << '\n';
    os << "\t  dest: ";
    if (c.dest)
      c.dest->dumpDebug(os);
    else
      os << "no destination yet";
    os << '\n';
  }
  TX_LOG(logLevel, os.str());
}

}  // namespace tx
