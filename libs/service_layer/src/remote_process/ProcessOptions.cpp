#include "remote_process/ProcessOptions.h"

namespace service::remote_process {

void ProcessOptions::reflectClass(sl::ClassRecipe<ProcessOptions>& recipe)
{
  using Options = hx::threading::ProcessOptions;
  recipe.property("mOptions_mConsoleSession", &ProcessOptions::mOptions, &Options::mConsoleSession);
  recipe.property("mOptions_mExecutable", &ProcessOptions::mOptions, &Options::mExecutable);
  recipe.property("mOptions_mCommandLine", &ProcessOptions::mOptions, &Options::mCommandLine);
  recipe.property("mOptions_mDesktop", &ProcessOptions::mOptions, &Options::mDesktop);
  recipe.property("mOptions_mWorkingDir", &ProcessOptions::mOptions, &Options::mWorkingDir);
  recipe.property("mOptions_mUser", &ProcessOptions::mOptions, &Options::mUser);
  recipe.property("mOptions_mDomain", &ProcessOptions::mOptions, &Options::mDomain);
  recipe.property("mOptions_mPassword", &ProcessOptions::mOptions, &Options::mPassword);
  recipe.property("mOptions_mElevationType", &ProcessOptions::mOptions, &Options::mElevationType);
  recipe.property("mOptions_mApplicationFlags", &ProcessOptions::mOptions, &Options::mApplicationFlags);
}

hx::threading::ProcessOptions ProcessOptions::defaults()
{
  return hx::threading::ProcessOptions("", "", hx::threading::CreationFlagsDefault, hx::threading::CurrentSessionId,
                                       "WinSta0\\Default", "", "", "", "", hx::threading::ElevationTypeDefault, 0u,
                                       0u, 0u);
}

ProcessOptions::ProcessOptions() : mOptions(defaults()) {}

ProcessOptions::ProcessOptions(const hx::threading::ProcessOptions& options) : mOptions(options) {}

const sl::TypeInfo* ProcessOptions::initTypeInfo() const
{
  return getStaticTypeInfo();
}

}  // namespace service::remote_process
