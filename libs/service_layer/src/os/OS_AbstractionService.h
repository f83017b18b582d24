#pragma once
// service::OS_AbstractionService: the operating-system queries and actions
// of the program, under the name "OS_AbstractionService". Only the two
// queries the server link needs to name its endpoint are declared here; the
// implementation on the running machine is registered by the model builder.
//
// Purely abstract. Thread rule: that of Service (the owning thread only).
#include "service/Service.h"

#include <string>

namespace service {

class OS_AbstractionService : public Service {
public:
  static constexpr const char cServiceName[] = "OS_AbstractionService";

  // The computer's host name.
  virtual std::string hostName() const = 0;
  // The id of the running process.
  virtual long currentProcessId() = 0;
};

}  // namespace service
