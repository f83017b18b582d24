#include "gateway/DestinationMap.h"

#include "TunnelProtocol.h"

namespace nsvc {

std::string DestinationMap::add(std::string_view from, std::string_view to)
{
  const auto source = tunnel::checkDestination(from);
  if (!source.destination)
    return "the mapped destination " + std::string(from) + " is " + std::string(source.refusal);
  const auto target = tunnel::checkDestination(to);
  if (!target.destination)
    return "the target " + std::string(to) + " is " + std::string(target.refusal);
  std::lock_guard lock(mutex_);
  entries_[{source.destination->address, source.destination->port}] = {target.destination->address,
                                                                        target.destination->port};
  return {};
}

std::string DestinationMap::remove(std::string_view from)
{
  const auto source = tunnel::checkDestination(from);
  if (!source.destination)
    return "the mapped destination " + std::string(from) + " is " + std::string(source.refusal);
  std::lock_guard lock(mutex_);
  entries_.erase({source.destination->address, source.destination->port});
  return {};
}

tunnel::Destination DestinationMap::resolve(const tunnel::Destination& asked) const
{
  std::lock_guard lock(mutex_);
  const auto it = entries_.find({asked.address, asked.port});
  if (it == entries_.end())
    return asked;
  return {it->second.first, static_cast<std::uint16_t>(it->second.second)};
}

}  // namespace nsvc
