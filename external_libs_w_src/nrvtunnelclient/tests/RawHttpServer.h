#pragma once
// A tiny HTTP/1.1 server for the tunnel tests, run on the tunnel's own event
// loop (so its handlers run between the tunnel's, on the same thread): it
// records every request byte for byte and answers what the test's responder
// says. 127.0.0.1 only, a port chosen at run time.
#include "Context.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tunneltest {

struct RawRequest {
  std::string requestLine;               // "POST /connect.cgi HTTP/1.1"
  std::vector<std::string> headerLines;  // in the order sent, without CR LF
  std::string body;
  // The value of the first header of that name (any case), or "" .
  std::string header(const std::string& name) const;
  bool hasHeader(const std::string& name) const;
  std::string path() const;
};

struct RawAnswer {
  int status = 200;
  std::string body;
  // Never answer; the connection stays open until the server goes.
  bool silent = false;
};

class RawHttpServer {
public:
  using Responder = std::function<RawAnswer(const RawRequest&)>;

  RawHttpServer(tx::Context& context, Responder responder);
  // Closes the listener and every connection.
  ~RawHttpServer();

  int port() const;
  std::string url() const;  // "http://127.0.0.1:<port>"
  // Every request received so far, in order of arrival.
  const std::vector<RawRequest>& requests() const;
  void setResponder(Responder responder);

  // Shared with the connections, which may outlive the server object.
  struct State;

private:
  std::shared_ptr<State> state_;
};

}  // namespace tunneltest
