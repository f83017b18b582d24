#pragma once
// application::service::PeriodicUpdaterFactory: the factory of the periodic
// updaters (the local objects that look for product updates), which the
// repository facade holds in its connected set-up. Here it is only the
// interface the facade keeps; the updaters' unit installs the maker that
// builds the real factory. Without a maker the facade holds none.
//
// The maker is set once at start-up, before any facade is made, and read
// on the facade's thread; no lock.
#include "delegate/Obj.h"
#include "delegate/SmartPtr.h"

#include <boost/function.hpp>

namespace application::service {

class DO_Repository;

class PeriodicUpdaterFactory : public hx::smart_ptr::Obj {
public:
  using Maker = boost::function<SmartPtr<PeriodicUpdaterFactory>(DO_Repository*)>;

  ~PeriodicUpdaterFactory() override;

  // Replaces the maker; an empty one makes no factory.
  static void setMaker(const Maker& maker);
  // The maker's factory for the facade, or an empty pointer.
  static SmartPtr<PeriodicUpdaterFactory> make(DO_Repository* facade);

protected:
  PeriodicUpdaterFactory() = default;
};

}  // namespace application::service
