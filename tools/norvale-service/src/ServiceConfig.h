#pragma once
// Settings of the local service program: which servers it runs, on which
// ports of 127.0.0.1, and the bounds and time-outs they apply. Plain values;
// tests shorten the time-outs and shrink the bounds.
#include "s3/S3Settings.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace nsvc {

// Bounds of the HTTP(S) front end, per connection and request.
struct HttpLimits {
  std::size_t maxHeaderBytes = 8 * 1024;
  std::size_t maxRequestBodyBytes = 1024 * 1024;  // larger bodies get 413
  // Client connections open at once. A connection beyond it makes room by
  // ending the one that has waited longest for its request; when every
  // connection is being served, the newcomer is closed instead.
  std::size_t maxConnections = 512;
  // Deadline for the header and body of one request, counted from the end
  // of the previous answer (or the connection's start): a client that
  // drip-feeds its request, or idles on a kept-alive connection, is cut.
  std::chrono::milliseconds requestTimeout{10'000};
  // Longest time a write or TLS handshake of a client connection may take.
  std::chrono::milliseconds ioTimeout{30'000};
};

// Bounds of the tunnel gateway.
struct TunnelLimits {
  std::size_t maxTunnels = 256;                  // further connects get "FAILED busy"
  // Open tunnels of one client (one account of this machine) over all its
  // connections: one client leaves the others half the gateway.
  std::size_t maxTunnelsPerClient = 128;
  std::size_t maxAnswerBytes = 256 * 1024;       // data bytes in one transfer answer
  std::size_t maxBufferedBytes = 1024 * 1024;    // received from a destination, not yet polled
  std::chrono::milliseconds connectTimeout{5'000};  // opening the destination connection
  std::chrono::milliseconds writeTimeout{10'000};   // handing request data to the destination
  std::chrono::milliseconds idleTimeout{120'000};   // a tunnel without requests is closed
  std::chrono::milliseconds closeLinger{5'000};     // waiting for the destination's end after a close
};

// Bounds of the rpc listener.
struct RpcLimits {
  std::size_t maxMessageBytes = 1024 * 1024;      // a longer text closes its connection
  std::size_t maxQueuedBytes = 16 * 1024 * 1024;  // unread answers that close a connection
  std::size_t maxConnections = 256;               // further clients are closed at once
  std::chrono::milliseconds maxDelay{30'000};     // longest scripted delay of an answer
  std::size_t maxLogEntries = 100'000;            // the call log keeps the newest
};

struct ServiceConfig {
  // Port for plain HTTP on 127.0.0.1; 0 picks a free one; empty serves none.
  std::optional<std::uint16_t> httpPort = 0;
  // Port for HTTPS on 127.0.0.1; 0 picks a free one; empty serves none.
  // Needs both PEM files below (certificate chain, then private key).
  std::optional<std::uint16_t> httpsPort;
  std::string certificateFile;
  std::string privateKeyFile;
  // Port of the JSON-RPC services ("rpc") on 127.0.0.1; 0 picks a free one;
  // empty serves none.
  std::optional<std::uint16_t> rpcPort;
  // Port of the web documents ("web", plain HTTP) on 127.0.0.1; 0 picks a
  // free one; empty serves none.
  std::optional<std::uint16_t> webPort;
  // Port of the SOCKS5 front ("socks5") on 127.0.0.1; 0 picks a free one;
  // empty serves none. In ssh mode it takes only method 0x00, as the far
  // end of `ssh -D` does.
  std::optional<std::uint16_t> socks5Port;
  bool socks5SshMode = false;
  // Port of the control listener on 127.0.0.1; 0 picks a free one; empty
  // serves none (the in-process interface, Service::command, always works).
  std::optional<std::uint16_t> controlPort;
  // The log-in fixture (auth/AuthFixture.h), a JSON file; empty: nobody can
  // log in until the control sets one.
  std::string authFixtureFile;
  // Port of the relay ("relay", the relay probe's peer); 0 picks a free
  // one; empty serves none. Its answer token has five characters.
  std::optional<std::uint16_t> relayPort;
  std::string relayToken = "NRVLY";
  std::chrono::milliseconds relayBound{10'000};  // longest life of a relay connection
  // Address of the HTTP, HTTPS and relay listeners; inside 127.0.0.0/8,
  // anything else is refused at start.
  std::string bindAddress = "127.0.0.1";
  // Destinations ("host:port") that the gateway connects to another
  // loopback target instead; a target off the loopback is refused at start.
  std::vector<std::pair<std::string, std::string>> destinationMap;
  // The web server's fixture folder on the HTTP(S) listeners
  // (files/FileServer.h); empty: none.
  std::string fixtureFolder;
  // Ed25519 private key (PEM, made by the test) that signs the ".sig"
  // beside each file; empty: no signatures are served.
  std::string signingKeyFile;
  // The names of the avatar service and of the public web server with its
  // default pictures: the HTTP(S) listeners answer to each, and the SOCKS5
  // front leads each to them. A road whose own host list leads the real
  // names (Gravatar's, the build's public web host) to 127.0.0.1 names
  // them here.
  std::vector<std::string> avatarHosts{"avatar.nsvc.test"};
  // Ports of the S3 storage stand-in ("s3" plain HTTP, "s3s" HTTPS with the
  // certificate above); 0 picks a free one; empty serves none.
  std::optional<std::uint16_t> s3Port;
  std::optional<std::uint16_t> s3HttpsPort;
  s3::S3Settings s3;
  HttpLimits http;
  TunnelLimits tunnel;
  RpcLimits rpc;
};

}  // namespace nsvc
