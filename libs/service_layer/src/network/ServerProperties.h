#pragma once
// service::ServerProperties: the known keys of the server's properties
// document ("services.json"), which the connection to the server records
// and hands out. Printed and read by name ("jumpLinkBaseUrl", ...); a value
// without a name prints as "unknown ServerProperties id (n)", and reading
// an unknown name fails the stream and leaves the value unchanged.
//
// Plain values; the name table is read-only after static initialisation,
// so any thread may print and read.
#include <iosfwd>

namespace service {

enum ServerProperties : int {
  jumpLinkBaseUrl = 0,
  s3BucketUrl = 1,
  s3BucketName = 2,
  portalBaseUrl = 3,
};

std::ostream& operator<<(std::ostream& os, ServerProperties key);
std::istream& operator>>(std::istream& is, ServerProperties& key);

}  // namespace service
