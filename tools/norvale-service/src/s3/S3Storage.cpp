#include "s3/S3Storage.h"

#include <algorithm>

namespace nsvc::s3 {

void S3Storage::put(const std::string& key, S3Object object)
{
  std::lock_guard lock(mutex_);
  objects_[key] = std::move(object);
}

bool S3Storage::setAcl(const std::string& key, const std::string& acl)
{
  std::lock_guard lock(mutex_);
  const auto it = objects_.find(key);
  if (it == objects_.end())
    return false;
  it->second.acl = acl;
  return true;
}

void S3Storage::remove(const std::string& key)
{
  std::lock_guard lock(mutex_);
  objects_.erase(key);
}

std::optional<S3Object> S3Storage::get(const std::string& key) const
{
  std::lock_guard lock(mutex_);
  const auto it = objects_.find(key);
  if (it == objects_.end())
    return std::nullopt;
  return it->second;
}

std::map<std::string, S3Object> S3Storage::objects() const
{
  std::lock_guard lock(mutex_);
  return objects_;
}

void S3Storage::order(S3Fault fault)
{
  fault.delay = std::clamp(fault.delay, std::chrono::milliseconds(0), kMaxDelay);
  if (fault.remaining == 0)
    return;
  std::lock_guard lock(mutex_);
  faults_.push_back(fault);
}

std::optional<S3Fault> S3Storage::takeFault()
{
  std::lock_guard lock(mutex_);
  if (faults_.empty())
    return std::nullopt;
  S3Fault fault = faults_.front();
  if (--faults_.front().remaining == 0)
    faults_.pop_front();
  return fault;
}

void S3Storage::clearFaults()
{
  std::lock_guard lock(mutex_);
  faults_.clear();
}

void S3Storage::record(S3Record record)
{
  std::lock_guard lock(mutex_);
  records_.push_back(std::move(record));
  while (records_.size() > kMaxRecords)
    records_.pop_front();
}

std::vector<S3Record> S3Storage::records() const
{
  std::lock_guard lock(mutex_);
  return {records_.begin(), records_.end()};
}

void S3Storage::clearRecords()
{
  std::lock_guard lock(mutex_);
  records_.clear();
}

}  // namespace nsvc::s3
