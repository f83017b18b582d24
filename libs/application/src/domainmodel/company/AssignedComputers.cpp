#include "domainmodel/company/AssignedComputers.h"

#include "Reflection.h"
#include "domainmodel/ServerKeys.h"
#include "domainmodel/company/CompanyAccount.h"
#include "presentation/AsJsonString.h"
#include "presentation/JsonMessage.h"
#include "service/private/AssignedComputerFactory.h"

#include <deque>
#include <exception>
#include <vector>

namespace application::dm {

namespace {
// The stored form of the directories: an array of paths in path order.
using StoredDirectories = std::vector<std::deque<std::string>>;
}  // namespace

bool AssignedComputers::ComputerSorterByDate::operator()(const SmartPtr<AssignedComputer>& a,
                                                         const SmartPtr<AssignedComputer>& b) const
{
  if (a->creationTime() != b->creationTime()) return a->creationTime() < b->creationTime();
  return a->computerIdentity() < b->computerIdentity();
}

AssignedComputers::~AssignedComputers()
{
  disconnect_all();
}

void AssignedComputers::onShutdownBegin()
{
  disconnect_all();
  ServerDO::onShutdownBegin();
}

std::string AssignedComputers::entryKey(const std::string& computerIdentity)
{
  return ServerKeys::createKey(cEntryKey, computerIdentity);
}

std::string AssignedComputers::directoriesKey() const
{
  return ServerKeys::createKey(cDirectoriesKey, getIdentity());
}

AssignedComputers::SortedEntries AssignedComputers::readEntries() const
{
  SortedEntries entries;
  // Both in key order: one pass drops the keys gone since the last read and
  // adds the new ones where they belong.
  auto slot = mParsedKeys.begin();
  for (const std::string& key : get()) {
    while (slot != mParsedKeys.end() && slot->first < key) slot = mParsedKeys.erase(slot);
    if (slot == mParsedKeys.end() || slot->first != key) {
      const std::deque<std::string> parts = ServerKeys::splitKey(key);
      ParsedKey fresh;
      fresh.isEntryKey = !parts.empty() && parts.front() == cEntryKey;
      slot = mParsedKeys.emplace_hint(slot, key, std::move(fresh));
    }
    ParsedKey& known = (slot++)->second;
    if (!known.isEntryKey) continue;
    std::string text = get(key);
    if (!known.parsed || text != known.text) {
      known.entry = AssignedComputer::fromText(text);
      known.text = std::move(text);
      known.parsed = true;
    }
    if (!known.entry) continue;
    const SmartPtr<AssignedComputer> entry(new AssignedComputer());
    *entry = *known.entry;
    entry->owner(const_cast<AssignedComputers*>(this));
    entries.insert(entry);
  }
  mParsedKeys.erase(slot, mParsedKeys.end());
  return entries;
}

void AssignedComputers::addComputerIfNew(const ComputerIdentity& computer, const SmartPtr<CompanyAccount>& account)
{
  if (findByComputerIdentity(computer)) return;
  const SmartPtr<service::AssignedComputerFactory> factory = service::AssignedComputerFactory::create();
  const SmartPtr<AssignedComputer> entry =
      factory->createAssignedComputer(computer, account, this, serviceRepository());
  update(*entry);
}

bool AssignedComputers::has(const ComputerIdentity& computer) const
{
  return static_cast<bool>(findByComputerIdentity(computer));
}

SmartPtr<AssignedComputer> AssignedComputers::findByComputerIdentity(const ComputerIdentity& computer) const
{
  const std::string& wanted = computer;
  for (const SmartPtr<AssignedComputer>& entry : readEntries())
    if (entry->computerIdentity() == wanted) return entry;
  return SmartPtr<AssignedComputer>();
}

AssignedComputers::Entries AssignedComputers::assignedComputers() const
{
  const SortedEntries entries = readEntries();
  return Entries(entries.begin(), entries.end());
}

void AssignedComputers::removeComputer(const ComputerIdentity& computer)
{
  eraseKey(entryKey(computer));
}

void AssignedComputers::update(const AssignedComputer& entry)
{
  setPersistantKey(entryKey(entry.computerIdentity()), entry.asText());
}

AssignedComputers::Directories AssignedComputers::hierarchyDirectories() const
{
  Directories directories;
  std::string text = get(directoriesKey());
  if (text.empty()) return directories;
  if (!mDirectoriesParsed || text != mDirectoriesText) {
    mStoredDirectories.clear();
    StoredDirectories stored;
    try {
      sl::JsonMessage message;
      message.reset(text);
      sl::detail::readWith(sl::RpcProperty<StoredDirectories>::getStaticTypeInfo(), &stored, message);
      mStoredDirectories.assign(stored.begin(), stored.end());
    } catch (const std::exception&) {
      // Another client's value in another form holds no directories.
    }
    mDirectoriesText = std::move(text);
    mDirectoriesParsed = true;
  }
  // Ordered anew: the stored order is the writer's locale's, and the
  // current locale may differ from the one of the last read.
  directories.insert(mStoredDirectories.begin(), mStoredDirectories.end());
  return directories;
}

void AssignedComputers::update(const Directories& directories)
{
  const StoredDirectories stored(directories.begin(), directories.end());
  setPersistantKey(directoriesKey(), sl::asJsonString(stored));
}

void AssignedComputers::addHierarchyDirectory(const Hierarchy& dir)
{
  Directories directories = hierarchyDirectories();
  directories.insert(dir);
  update(directories);
}

void AssignedComputers::removeHierarchyDirectory(const Hierarchy& dir)
{
  removeAssignedComputersWithin(dir);
  removeHierarchyStartingWith(dir);
}

void AssignedComputers::removeAssignedComputersWithin(const Hierarchy& dir)
{
  for (const SmartPtr<AssignedComputer>& entry : readEntries())
    if (entry->hierarchy().startWith(dir)) eraseKey(entryKey(entry->computerIdentity()));
}

void AssignedComputers::removeHierarchyStartingWith(const Hierarchy& dir)
{
  Directories kept;
  for (const Hierarchy& directory : hierarchyDirectories())
    if (!directory.startWith(dir)) kept.insert(directory);
  update(kept);
}

void AssignedComputers::renameHierarchyDirectory(const Hierarchy& from, const Hierarchy& to)
{
  renameInAssignedComputers(from, to);
  renameInAllAssignedComputer(from, to);
}

void AssignedComputers::renameInAssignedComputers(const Hierarchy& from, const Hierarchy& to)
{
  Directories renamed;
  for (Hierarchy directory : hierarchyDirectories()) {
    if (directory.startWith(from)) directory.replace(from, to);
    renamed.insert(directory);
  }
  update(renamed);
}

void AssignedComputers::renameInAllAssignedComputer(const Hierarchy& from, const Hierarchy& to)
{
  for (const SmartPtr<AssignedComputer>& entry : readEntries()) {
    if (!entry->hierarchy().startWith(from)) continue;
    Hierarchy moved = entry->hierarchy();
    moved.replace(from, to);
    entry->hierarchy(moved);
    update(*entry);
  }
}

}  // namespace application::dm
