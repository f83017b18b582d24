#include "threading/unix/JobSubmitter.h"

#include "threading/unix/AdminAuthorizer.h"
#include "threading/unix/ChildProcess.h"
#include "threading/unix/SpawnOptions.h"
#include "unix/Replaceable.h"

#include <plist/plist.h>

#include <csignal>
#include <cstdlib>
#include <vector>

namespace hx::threading::posix {
namespace {
constexpr std::size_t kUnlimited = static_cast<std::size_t>(-1);

hx::platform::Replaceable<JobSubmitter> gSubmitter;

bool stringItem(plist_t dict, const char* key, std::string& out)
{
  plist_t node = plist_dict_get_item(dict, key);
  if (!node || plist_get_node_type(node) != PLIST_STRING) return false;
  char* value = nullptr;
  plist_get_string_val(node, &value);
  if (!value) return false;
  out = value;
  std::free(value);
  return true;
}

bool runsAtLoad(plist_t dict)
{
  plist_t node = plist_dict_get_item(dict, "RunAtLoad");
  if (!node || plist_get_node_type(node) != PLIST_BOOLEAN) return false;
  std::uint8_t value = 0;
  plist_get_bool_val(node, &value);
  return value != 0;
}

bool stringArray(plist_t dict, const char* key, std::vector<std::string>& out)
{
  plist_t node = plist_dict_get_item(dict, key);
  if (!node) return true;
  if (plist_get_node_type(node) != PLIST_ARRAY) return false;
  const std::uint32_t count = plist_array_get_size(node);
  for (std::uint32_t i = 0; i < count; ++i) {
    plist_t item = plist_array_get_item(node, i);
    if (!item || plist_get_node_type(item) != PLIST_STRING) return false;
    char* value = nullptr;
    plist_get_string_val(item, &value);
    out.emplace_back(value ? value : "");
    std::free(value);
  }
  return true;
}
}  // namespace

JobSubmitter::JobSubmitter() = default;
JobSubmitter::~JobSubmitter() = default;

bool JobSubmitter::removeJob(const std::string& label, const AdminAuthorization&)
{
  std::lock_guard<std::mutex> guard(mLock);
  const auto it = mJobs.find(label);
  if (it == mJobs.end()) return false;
  if (it->second->running()) ::kill(it->second->getpid(), SIGTERM);
  mJobs.erase(it);
  return true;
}

bool JobSubmitter::submitJob(plist_t job, const AdminAuthorization& authorization)
{
  if (!job || plist_get_node_type(job) != PLIST_DICT) return false;
  std::string label;
  std::string program;
  std::vector<std::string> arguments;
  if (!stringItem(job, "Label", label) || label.empty() || !stringItem(job, "Program", program) ||
      program.empty() || !runsAtLoad(job) || !stringArray(job, "ProgramArguments", arguments))
    return false;
  if (arguments.empty()) arguments.push_back(program);

  std::vector<std::string> argv;
  if (authorization.elevator().empty()) {
    argv = arguments;
  } else {
    // The elevator runs the program by its path, with the arguments after the first.
    argv = {authorization.elevator(), program};
    argv.insert(argv.end(), arguments.begin() + 1, arguments.end());
    program = authorization.elevator();
  }
  SpawnOptions options(true, kUnlimited, kUnlimited, kUnlimited, kUnlimited);
  options.setArgumentVector(argv);
  options.setProcessName(program);
  auto child = std::make_unique<ChildProcess>();
  if (child->spawn(options) <= 0) return false;

  std::lock_guard<std::mutex> guard(mLock);
  mJobs[label] = std::move(child);
  return true;
}

JobSubmitter& jobSubmitter() { return gSubmitter.get(); }

JobSubmitter* setJobSubmitter(JobSubmitter* submitter) { return gSubmitter.replace(submitter); }

}  // namespace hx::threading::posix
