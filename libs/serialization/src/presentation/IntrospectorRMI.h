#pragma once
// sl::presentation::IntrospectorRMI: the remote object "IntrospectorRMI"
// through which a peer browses a server's objects, and
// sl::presentation::IntrospectorServer, the server's object repository in
// the same object (one reader/writer lock serves both). While nobody
// browses (mActive false) registration, removal and renaming go straight to
// the repository.
//
// Threads: as sl::ObjectRepository; the lock is the shared virtual base.
#include "presentation/IExternizable.h"
#include "presentation/ObjectRepository.h"

#include <string>

namespace sl::presentation {

class IntrospectorRMI : public IExternizable {
  SL_EXTERNIZABLE_CLASS(IntrospectorRMI)
  SL_CREATABLE_CLASS(IntrospectorRMI)

public:
  using SlBaseClass = IExternizable;
  static const std::string IntrospectorSingletonInstanceName;
  IntrospectorRMI();
  static void reflectClass(ClassRecipe<IntrospectorRMI>& recipe);
};

class IntrospectorServer : public IntrospectorRMI, public ObjectRepository {
public:
  IntrospectorServer();
  ~IntrospectorServer() override;
  bool assignObject(IExternizable* object);
  IExternizable* removeObject(hx::smart_ptr::HoldAlive& hold, const std::string& name);
  bool renameObject(const std::string& oldName, const std::string& newName, const IExternizable* object);
  bool equals(const ObjectRepository& other) const;

  bool mActive = false;
};

}  // namespace sl::presentation
