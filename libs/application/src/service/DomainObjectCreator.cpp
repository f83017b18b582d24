#include "service/DomainObjectCreator.h"

#include "domainmodel/DomainObject.h"

namespace application::service {

DomainObjectCreator::CreatorBase::~CreatorBase() = default;

DomainObjectCreator::~DomainObjectCreator() = default;

void DomainObjectCreator::registerType(const SmartPtr<CreatorBase>& creator)
{
  if (!creator) return;
  mCreators[creator->getType()] = creator;
}

SmartPtr<dm::DomainObject> DomainObjectCreator::create(const std::string& type)
{
  const auto found = mCreators.find(type);
  return found == mCreators.end() ? SmartPtr<dm::DomainObject>() : found->second->create();
}

std::string DomainObjectCreator::versionOf(const std::string& type) const
{
  const auto found = mCreators.find(type);
  return found == mCreators.end() ? std::string() : found->second->getVersion();
}

std::vector<std::string> DomainObjectCreator::typeNames() const
{
  std::vector<std::string> names;
  for (const auto& [name, creator] : mCreators) names.push_back(name);
  return names;
}

}  // namespace application::service
