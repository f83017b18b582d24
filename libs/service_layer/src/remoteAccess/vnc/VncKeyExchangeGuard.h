#pragma once
// service::VncKeyExchangeGuard: stands in front of libvncclient's
// Diffie-Hellman steps of the Apple Remote Desktop authentication (security
// type 30). The server sends the modulus; Debian's libvncclient hands it to
// libgcrypt unchecked, and libgcrypt aborts the whole program on a modulus of
// zero or shorter than 8 bytes. The guard defines the library's two entry
// points in our program, so the library's calls reach it first: such a
// modulus fails the key exchange (the library then fails the handshake and
// the endpoint reports it), any other goes on to the library's own code.
//
// Thread rule: none; the guard keeps no state but the library's entry
// points, looked up once.
namespace service {

class VncKeyExchangeGuard {
public:
  // Whether the library's own key exchange was found behind the guard. The
  // endpoint asks once per attempt, which also keeps the guard linked into
  // every program that has the endpoint.
  static bool active();
};

} // namespace service
