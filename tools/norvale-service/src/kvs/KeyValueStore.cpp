#include "kvs/KeyValueStore.h"

#include "rpc/ResultCodes.h"

#include <algorithm>
#include <iterator>

namespace nsvc {

namespace {
void append(std::vector<KeyValueStore::Push>& to, std::vector<KeyValueStore::Push> more)
{
  to.insert(to.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
}
}  // namespace

KeyValueStore::KeyValueStore(Clock clock) : clock_(std::move(clock)) {}

std::string KeyValueStore::typeOf(const std::string& key)
{
  return key.substr(0, key.find('~'));
}

void KeyValueStore::tell(const Entry& entry, std::vector<Push>& pushes)
{
  for (const auto& subscriber : entry.subscribers)
    pushes.push_back({subscriber.connection, subscriber.id, entry.fields, 0});
}

void KeyValueStore::apply(Entries::iterator entry, const Fields& fields, const std::vector<std::string>& remove,
                          std::vector<Push>& pushes)
{
  for (const auto& [name, value] : fields)
    entry->second.fields.insert_or_assign(name, value);
  for (const auto& name : remove)
    entry->second.fields.erase(name);
  tell(entry->second, pushes);
}

void KeyValueStore::setTimeToLive(Entries::iterator entry, std::uint32_t seconds)
{
  auto& value = entry->second;
  if (value.expiresAt)
    deadlines_.erase({*value.expiresAt, entry->first});
  value.timeToLive = seconds;
  value.expiresAt = clock_() + std::chrono::seconds(seconds);
  deadlines_.emplace(*value.expiresAt, entry->first);
}

void KeyValueStore::erase(Entries::iterator entry, std::vector<Push>& pushes)
{
  for (const auto& subscriber : entry->second.subscribers)
    pushes.push_back({subscriber.connection, subscriber.id, {}, rpc::KeyRemoved});
  if (entry->second.expiresAt)
    deadlines_.erase({*entry->second.expiresAt, entry->first});
  entries_.erase(entry);
}

std::vector<KeyValueStore::Push> KeyValueStore::sweep()
{
  std::vector<Push> pushes;
  const TimePoint now = clock_();
  while (!deadlines_.empty() && deadlines_.begin()->first <= now)
    erase(entries_.find(deadlines_.begin()->second), pushes);
  return pushes;
}

KeyValueStore::Result KeyValueStore::write(const Write& write)
{
  Result result;
  result.pushes = sweep();
  auto entry = entries_.find(write.key);
  if (entry == entries_.end()) {
    const auto fault = creationFaults_.find(typeOf(write.key));
    if (fault != creationFaults_.end() && --fault->second.first == 0) {
      result.error = fault->second.second;
      creationFaults_.erase(fault);
      return result;
    }
    entry = entries_.emplace(write.key, Entry{}).first;
    entry->second.lockCode = write.lockCode;
  } else if (entry->second.lockCode != write.lockCode) {
    result.error = rpc::WrongLockCode;
    return result;
  }
  const auto timeToLive = write.timeToLive ? write.timeToLive : entry->second.timeToLive;
  if (timeToLive)
    setTimeToLive(entry, *timeToLive);
  apply(entry, write.fields, write.remove, result.pushes);
  if (timeToLive == 0u)
    append(result.pushes, sweep());
  return result;
}

KeyValueStore::Result KeyValueStore::registerLogoffRule(Connection connection, const Write& rule)
{
  Result result;
  result.pushes = sweep();
  const auto entry = entries_.find(rule.key);
  if (entry != entries_.end() && entry->second.lockCode != rule.lockCode) {
    result.error = rpc::WrongLockCode;
    return result;
  }
  rules_[connection].insert_or_assign(rule.key, Rule{rule.lockCode, rule.fields, rule.remove});
  return result;
}

KeyValueStore::Result KeyValueStore::get(const std::string& key)
{
  Result result;
  result.pushes = sweep();
  const auto entry = entries_.find(key);
  if (entry == entries_.end())
    result.error = rpc::DoesNotExists;
  else
    result.fields = entry->second.fields;
  return result;
}

KeyValueStore::Result KeyValueStore::subscribe(Connection connection, const std::string& id, const std::string& key,
                                               const std::optional<std::string>& lockCode)
{
  Result result;
  result.pushes = sweep();
  const auto entry = entries_.find(key);
  if (entry == entries_.end()) {
    result.error = rpc::DoesNotExists;
    return result;
  }
  if (lockCode && *lockCode != entry->second.lockCode) {
    result.error = rpc::WrongLockCode;
    return result;
  }
  entry->second.subscribers.push_back({connection, id});
  result.fields = entry->second.fields;
  return result;
}

KeyValueStore::Result KeyValueStore::unsubscribe(Connection connection, const std::string& key)
{
  Result result;
  result.pushes = sweep();
  const auto entry = entries_.find(key);
  if (entry != entries_.end())
    std::erase_if(entry->second.subscribers,
                  [&](const Subscriber& subscriber) { return subscriber.connection == connection; });
  return result;
}

KeyValueStore::Result KeyValueStore::remove(const std::vector<std::string>& keys)
{
  Result result;
  result.pushes = sweep();
  for (const auto& key : keys) {
    const auto entry = entries_.find(key);
    if (entry != entries_.end())
      erase(entry, result.pushes);
  }
  return result;
}

KeyValueStore::Result KeyValueStore::expire(const std::vector<std::string>& keys, std::uint32_t seconds)
{
  Result result;
  result.pushes = sweep();
  for (const auto& key : keys) {
    const auto entry = entries_.find(key);
    if (entry != entries_.end())
      setTimeToLive(entry, seconds);
  }
  append(result.pushes, sweep());
  return result;
}

std::vector<KeyValueStore::Push> KeyValueStore::connectionEnded(Connection connection)
{
  std::vector<Push> pushes = sweep();
  for (auto& [key, entry] : entries_)
    std::erase_if(entry.subscribers, [&](const Subscriber& subscriber) { return subscriber.connection == connection; });
  const auto rules = rules_.find(connection);
  if (rules == rules_.end())
    return pushes;
  const auto mine = std::move(rules->second);
  rules_.erase(rules);
  for (const auto& [key, rule] : mine) {
    const auto entry = entries_.find(key);
    if (entry == entries_.end() || entry->second.lockCode != rule.lockCode)
      continue;
    if (entry->second.timeToLive)
      setTimeToLive(entry, *entry->second.timeToLive);
    apply(entry, rule.fields, rule.remove, pushes);
  }
  append(pushes, sweep());
  return pushes;
}

std::vector<KeyValueStore::Push> KeyValueStore::seed(const std::string& key, const Fields& fields,
                                                     const std::string& lockCode)
{
  std::vector<Push> pushes = sweep();
  auto& entry = entries_[key];
  if (entry.expiresAt)
    deadlines_.erase({*entry.expiresAt, key});
  entry.expiresAt.reset();
  entry.timeToLive.reset();
  entry.fields = fields;
  entry.lockCode = lockCode;
  tell(entry, pushes);
  return pushes;
}

void KeyValueStore::failCreation(const std::string& type, std::uint64_t nth, std::uint32_t code)
{
  if (nth == 0)
    creationFaults_.erase(type);
  else
    creationFaults_.insert_or_assign(type, std::pair{nth, code});
}

std::vector<KeyValueStore::EntryView> KeyValueStore::entries() const
{
  std::vector<EntryView> views;
  for (const auto& [key, entry] : entries_)
    views.push_back({key, entry.lockCode, entry.fields, entry.expiresAt, entry.subscribers.size()});
  return views;
}

std::vector<KeyValueStore::RuleView> KeyValueStore::rules() const
{
  std::vector<RuleView> views;
  for (const auto& [connection, rules] : rules_)
    for (const auto& [key, rule] : rules)
      views.push_back({connection, key, rule.lockCode, rule.fields, rule.remove});
  return views;
}

}  // namespace nsvc
