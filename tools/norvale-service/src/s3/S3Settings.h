#pragma once
// Settings of the S3 storage stand-in: the endpoint host that signed URLs
// name (the bucket's virtual host is "<bucket>.<host>"), the one bucket,
// the credential and how long a signed URL holds. Plain values; the access
// key and the secret come from the test only, never from the tree.
#include <chrono>
#include <cstddef>
#include <string>

namespace nsvc::s3 {

struct S3Settings {
  std::string host = "s3.nsvc.test";  // a name that only the SOCKS5 front resolves
  std::string bucket = "norvale-local";
  std::string region = "eu-central-1";
  std::string accessKey;
  std::string secret;  // never logged; empty: nothing is signed or accepted
  std::string urlScheme = "http";     // of the URLs "s3::sign_request" answers
  std::chrono::seconds expires{900};  // X-Amz-Expires of those URLs
  std::size_t maxObjectBytes = 64 * 1024 * 1024;  // larger uploads get 413

  // The public address of the bucket ("s3BucketUrl"): its virtual host.
  std::string bucketHost() const { return bucket + "." + host; }
};

}  // namespace nsvc::s3
