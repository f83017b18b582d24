#pragma once
// service::remote_process::ProcessOptions: the reflected value record that
// carries the start options of a process (hx::threading::ProcessOptions)
// through the serialization library, so that a parent can hand the process
// to run to a child instance started as AsRunAs, as URP XML.
//
// Its ten properties are fields of the wrapped options, named "mOptions_"
// and the field's name; their names and order make up the XML that travels
// between the two instances, so they must not change. The three match
// values and the argument list of the options are not properties: a record
// read from XML keeps its constructed values there.
//
// The type record is built once, under the reflection lock, on the first
// call from any thread; a record object has no lock and is used by one
// thread at a time. Reading XML that does not fit throws the message's
// errors and leaves the fields read so far.
#include "Reflection.h"
#include "presentation/IProperty.h"
#include "threading/ProcessOptions.h"

namespace service::remote_process {

class ProcessOptions : public sl::IProperty {
  SL_REFLECTED_CLASS(ProcessOptions)
  SL_CREATABLE_CLASS(ProcessOptions)
  using SlBaseClass = sl::IProperty;
  static void reflectClass(sl::ClassRecipe<ProcessOptions>& recipe);

  // Empty executable and command line, creation flags 1, the current
  // session, desktop "WinSta0\Default", elevation 1, the rest empty or 0.
  static hx::threading::ProcessOptions defaults();

  // A record holding the defaults.
  ProcessOptions();
  // A record holding a copy of the options.
  explicit ProcessOptions(const hx::threading::ProcessOptions& options);

  const sl::TypeInfo* initTypeInfo() const override;

  hx::threading::ProcessOptions mOptions;
};

}  // namespace service::remote_process
