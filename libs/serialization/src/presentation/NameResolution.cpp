#include "presentation/NameResolution.h"

#include <cstdio>
#include <mutex>

#include <unistd.h>

namespace sl {

namespace {
hx::threading::CreateLockableType<std::map<std::string, long>>& nameGenerator()
{
  // Never destroyed: objects may be named while statics are torn down.
  static auto* generator = new hx::threading::CreateLockableType<std::map<std::string, long>>();
  return *generator;
}
}  // namespace

hx::threading::CreateLockableType<std::map<std::string, long>>& NameResolution::mNameGenerator = nameGenerator();

std::string NameResolution::getNewObjName(const std::string& prefix)
{
  static const long gProcessId = static_cast<long>(::getpid());
  long counter = 0;
  {
    auto& generator = nameGenerator();
    std::lock_guard<hx::threading::CreateLockableType<std::map<std::string, long>>> hold(generator);
    counter = generator[prefix]++;
  }
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%s%lx_%lx", prefix.c_str(), static_cast<unsigned long>(gProcessId),
                static_cast<unsigned long>(counter));
  return buffer;
}

}  // namespace sl
