#pragma once
// The certificate authorities an update transfer over https trusts: the
// system's, plus the program's CA bundle (the public root that signs the
// service and the service's own root CA of the deployment, whose file is
// sl::CACertStore's setting). They are added to Qt's default TLS
// configuration, which every request of the web access service starts
// from. Qt main thread; idempotent per root CA file.
namespace service::update_trust {

// Adds the bundle's certificates that the default configuration lacks. A
// root CA file that cannot be read adds only the public root (logged).
void trustProgramAuthorities();

}  // namespace service::update_trust
