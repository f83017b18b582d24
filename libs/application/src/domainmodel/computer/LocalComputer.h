#pragma once
// application::dm::LocalComputer, "LocalComputer": this machine's computer
// as a local object. Only the inquiry membership, which the user objects
// follow, is declared here; the computers' code implements the rest.
//
// Thread rule: the main thread.
#include "delegate/SmartPtr.h"
#include "domainmodel/DomainObject.h"

#include <string>

namespace application::dm {

class LocalComputerInquiry;

class LocalComputer : public DomainObjectTraits<LocalObject> {
public:
  static constexpr const char* cTypeName = "LocalComputer";
  static constexpr const char* cVersion = "1.0";
  std::string getType() const override { return cTypeName; }
  std::string getVersion() const override { return cVersion; }

  // The local computer's inquiry membership; may be empty.
  virtual SmartPtr<LocalComputerInquiry> localComputerInquiry() const = 0;
};

}  // namespace application::dm
