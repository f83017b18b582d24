#include "delegate/SyncStrands.h"

#include "delegate/bind_w_args.h"
#include "threading/Post.h"

#include <mutex>

namespace hx::delegate {
namespace {
std::string nameOf(const char* name) { return name != nullptr ? std::string(name) : std::string(); }
}  // namespace

SyncStrands::SyncStrands() = default;
SyncStrands::~SyncStrands() = default;

void SyncStrands::init()
{
  std::lock_guard<const Lockable> lock(*this);
  mStrands.clear();
  mOnChange.clear();
}

void SyncStrands::setOnChange(const boost::function<void()>& onChange)
{
  std::lock_guard<const Lockable> lock(*this);
  mOnChange = onChange;
}

void SyncStrands::addStrand(const std::string& name)
{
  std::lock_guard<const Lockable> lock(*this);
  if (name.empty()) return;
  mStrands.insert(name);
  notifyChange();
}

void SyncStrands::addStrand(const char* name) { addStrand(nameOf(name)); }

void SyncStrands::removeStrand(const std::string& name)
{
  std::lock_guard<const Lockable> lock(*this);
  mStrands.erase(name);
  notifyChange();
}

void SyncStrands::removeStrand(const char* name) { removeStrand(nameOf(name)); }

void SyncStrands::tryRemoveStrand(const std::string& name) { removeStrand(name); }

void SyncStrands::tryRemoveStrand(const char* name) { removeStrand(nameOf(name)); }

bool SyncStrands::hasActiveStrands() const
{
  std::lock_guard<const Lockable> lock(*this);
  return !mStrands.empty();
}

void SyncStrands::notifyChange()
{
  std::lock_guard<const Lockable> lock(*this);
  if (mOnChange.empty()) return;
  threading::post(SmartPtr<Foo_w_ArgsBase>(bind_w_args(mOnChange)));
}

}  // namespace hx::delegate
