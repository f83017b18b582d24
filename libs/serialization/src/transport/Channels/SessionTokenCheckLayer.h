#pragma once
// sl::SessionTokenCheckLayer: binds a connection to a session before any
// payload passes. The connecting side sends "STOKEN <token>\n" and waits for
// one answer line; the accepting side reads that one line, compares the
// token with its own and answers "CHECK OK\n" or "CHECK INVALID\n". Only on
// a match is the connection established, on either side. Lines end with a
// single LF; a CR before it belongs to the line. Bytes behind the deciding
// line are left for the layer above.
//
// Thread rule: the stack's worker thread, as every handshake layer.
//
// Bad input: a line with a NUL, without exactly one space, with an unknown
// first or second word, or longer than cMaxLineLength bytes closes with
// sl_UnsupportedProtocol and no answer; a token that differs is answered
// "CHECK INVALID" and closes with sl_ConnectionRefused, as does that answer
// on the connecting side. Tokens are compared in constant time for a given
// length and never logged.
#include "transport/Channels/HandshakeLayerBase.h"

#include <cstddef>
#include <string>

namespace sl {

class SessionTokenCheckLayer : public HandshakeLayerBase {
public:
  // Far above any token line; an unauthenticated peer cannot make the
  // accepting side hold more than this.
  static constexpr std::size_t cMaxLineLength = 4096;

  // A new layer; put it into a SmartPtr at once. An empty token is sent and
  // compared like any other.
  static SessionTokenCheckLayer* create(const std::string& token);
  ~SessionTokenCheckLayer() override;

  void init(const std::string& token) { mToken = token; }
  // A non-empty token.
  bool isInitialized() const override;
  // The connecting side sends its token line in one write.
  void startHandshake() override;
  // Decides on the first complete line.
  void continueHandshake() override;
  // Collects one line into mLine, one byte at a time; true once its LF has
  // been taken (the LF is not stored).
  bool scanLine();

private:
  SessionTokenCheckLayer();

  std::string mToken;
  std::string mLine;
  bool mBroken = false;
};

}  // namespace sl
