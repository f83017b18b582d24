#pragma once
// A throw-away certificate authority and a server certificate for
// 127.0.0.1 (and one further address or host name, when given) signed by
// it, written as PEM files into a folder of the test.
#include <string>

namespace nsvc::test {

struct TestPki {
  std::string caFile;           // the authority's certificate
  std::string certificateFile;  // the server's certificate
  std::string privateKeyFile;   // the server's key
};

// Makes a new authority and server certificate in `folder`; `name` keeps
// the files of several authorities apart. Fails the test on an error.
TestPki makeTestPki(const std::string& folder, const std::string& name = "test", const std::string& otherAddress = {});

}  // namespace nsvc::test
