#include "domainmodel/company/AssignedComputers.h"

#include "Reflection.h"
#include "domainmodel/ServerKeys.h"
#include "domainmodel/company/CompanyAccount.h"
#include "presentation/AsJsonString.h"
#include "presentation/JsonMessage.h"
#include "service/private/AssignedComputerFactory.h"

#include <algorithm>
#include <deque>
#include <exception>
#include <utility>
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
  return directoriesKeyText();
}

const std::string& AssignedComputers::directoriesKeyText() const
{
  // Every directory operation looks the key up, most of them twice. The
  // list's identity is the one it was given (getIdentity is not its own).
  const std::string& identity = identitySet();
  if (!mDirectoriesKeyMade || identity != mDirectoriesKeyIdentity) {
    mDirectoriesKey = ServerKeys::createKey(cDirectoriesKey, identity);
    mDirectoriesKeyIdentity = identity;
    mDirectoriesKeyMade = true;
  }
  return mDirectoriesKey;
}

AssignedComputers::SortedEntries AssignedComputers::readEntries() const
{
  SortedEntries entries;
  // Both in key order: one pass drops the keys gone since the last read and
  // adds the new ones where they belong. The values are looked at in place
  // (nothing here changes them); only a text that changed is copied, beside
  // the entry it parses to.
  auto slot = mParsedKeys.begin();
  for (const auto& [key, text] : keyValues()) {
    while (slot != mParsedKeys.end() && slot->first < key) slot = mParsedKeys.erase(slot);
    if (slot == mParsedKeys.end() || slot->first != key) {
      const std::deque<std::string> parts = ServerKeys::splitKey(key);
      ParsedKey fresh;
      fresh.isEntryKey = !parts.empty() && parts.front() == cEntryKey;
      slot = mParsedKeys.emplace_hint(slot, key, std::move(fresh));
    }
    ParsedKey& known = (slot++)->second;
    if (!known.isEntryKey) continue;
    if (!known.parsed || text != known.text) {
      known.entry = AssignedComputer::fromText(text);
      known.text = text;
      known.parsed = true;
    }
    if (known.entry) entries.insert(known.entry);
  }
  mParsedKeys.erase(slot, mParsedKeys.end());
  return entries;
}

SmartPtr<AssignedComputer> AssignedComputers::copyOf(const AssignedComputer& parsed) const
{
  const SmartPtr<AssignedComputer> entry(new AssignedComputer());
  *entry = parsed;
  entry->owner(const_cast<AssignedComputers*>(this));
  return entry;
}

SmartPtr<AssignedComputer> AssignedComputers::parsedEntryOf(const ComputerIdentity& computer) const
{
  const std::string& wanted = computer;
  for (const SmartPtr<AssignedComputer>& entry : readEntries())
    if (entry->computerIdentity() == wanted) return entry;
  return SmartPtr<AssignedComputer>();
}

void AssignedComputers::addComputerIfNew(const ComputerIdentity& computer, const SmartPtr<CompanyAccount>& account)
{
  if (parsedEntryOf(computer)) return;
  const SmartPtr<service::AssignedComputerFactory> factory = service::AssignedComputerFactory::create();
  const SmartPtr<AssignedComputer> entry =
      factory->createAssignedComputer(computer, account, this, serviceRepository());
  update(*entry);
}

bool AssignedComputers::has(const ComputerIdentity& computer) const
{
  return static_cast<bool>(parsedEntryOf(computer));
}

SmartPtr<AssignedComputer> AssignedComputers::findByComputerIdentity(const ComputerIdentity& computer) const
{
  const SmartPtr<AssignedComputer> parsed = parsedEntryOf(computer);
  return parsed ? copyOf(*parsed) : parsed;
}

AssignedComputers::Entries AssignedComputers::assignedComputers() const
{
  Entries entries;
  for (const SmartPtr<AssignedComputer>& parsed : readEntries()) entries.push_back(copyOf(*parsed));
  return entries;
}

void AssignedComputers::removeComputer(const ComputerIdentity& computer)
{
  eraseKey(entryKey(computer));
}

void AssignedComputers::update(const AssignedComputer& entry)
{
  setPersistantKey(entryKey(entry.computerIdentity()), entry.asText());
}

StoredDirectories& AssignedComputers::storedDirectories() const
{
  // Looked at in place; copied only when it changed since the last read.
  const Values& values = keyValues();
  const auto found = values.find(directoriesKeyText());
  if (found == values.end() || found->second.empty()) {
    mStoredDirectories.clear();
    mDirectoriesText.clear();
    mDirectoriesParsed = false;
    return mStoredDirectories;
  }
  const std::string& text = found->second;
  if (!mDirectoriesParsed || text != mDirectoriesText) {
    mStoredDirectories.clear();
    StoredDirectories stored;
    try {
      sl::JsonMessage message;
      message.reset(text);
      sl::detail::readWith(sl::RpcProperty<StoredDirectories>::getStaticTypeInfo(), &stored, message);
      mStoredDirectories.swap(stored);
    } catch (const std::exception&) {
      // Another client's value in another form holds no directories.
    }
    mDirectoriesText = text;
    mDirectoriesParsed = true;
  }
  return mStoredDirectories;
}

bool AssignedComputers::storedInPathOrder() const
{
  // Different paths never rank equal, so rising strictly means no path is
  // there twice.
  for (std::size_t i = 1; i < mStoredDirectories.size(); ++i)
    if (!Hierarchy::less(mStoredDirectories[i - 1], mStoredDirectories[i])) return false;
  return true;
}

AssignedComputers::Directories AssignedComputers::hierarchyDirectories() const
{
  Directories directories;
  const StoredDirectories& stored = storedDirectories();
  // Ordered anew: the stored order is the writer's locale's, and the
  // current locale may differ from the one of the last read. Paths stored
  // in the current order each go in after the last with one comparison.
  for (const auto& path : stored) directories.emplace_hint(directories.end(), path);
  return directories;
}

void AssignedComputers::update(const Directories& directories)
{
  writeDirectories(StoredDirectories(directories.begin(), directories.end()));
}

void AssignedComputers::update(Directories&& directories)
{
  StoredDirectories stored;
  stored.reserve(directories.size());
  while (!directories.empty()) stored.push_back(std::move(directories.extract(directories.begin()).value()));
  writeDirectories(std::move(stored));
}

void AssignedComputers::writeDirectories(std::vector<std::deque<std::string>>&& stored)
{
  std::string text = sl::asJsonString(stored);
  setPersistantKey(directoriesKeyText(), text);
  // The text just written reads back as these paths, so the next read,
  // which most operations make at once, needs no parse while the value
  // stays.
  mStoredDirectories.swap(stored);
  mDirectoriesText = std::move(text);
  mDirectoriesParsed = true;
}

void AssignedComputers::writeStoredDirectories()
{
  std::string text = sl::asJsonString(mStoredDirectories);
  setPersistantKey(directoriesKeyText(), text);
  mDirectoriesText = std::move(text);
  mDirectoriesParsed = true;
}

void AssignedComputers::addHierarchyDirectory(const Hierarchy& dir)
{
  // Paths already in the set's order take the new one at its place, as the
  // set would; the set's text is then written without making the set.
  StoredDirectories& stored = storedDirectories();
  if (storedInPathOrder()) {
    const auto at = std::lower_bound(stored.begin(), stored.end(), dir, &Hierarchy::less);
    if (at == stored.end() || Hierarchy::less(dir, *at)) stored.insert(at, dir);
    writeStoredDirectories();
    return;
  }
  Directories directories = hierarchyDirectories();
  directories.insert(dir);
  update(std::move(directories));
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
  // Removing paths keeps the others' order.
  StoredDirectories& stored = storedDirectories();
  if (storedInPathOrder()) {
    stored.erase(std::remove_if(stored.begin(), stored.end(),
                                [&dir](const std::deque<std::string>& path) { return Hierarchy::startWith(path, dir); }),
                 stored.end());
    writeStoredDirectories();
    return;
  }
  Directories kept = hierarchyDirectories();
  for (auto it = kept.begin(); it != kept.end();) it = it->startWith(dir) ? kept.erase(it) : std::next(it);
  update(std::move(kept));
}

void AssignedComputers::renameHierarchyDirectory(const Hierarchy& from, const Hierarchy& to)
{
  renameInAssignedComputers(from, to);
  renameInAllAssignedComputer(from, to);
}

void AssignedComputers::renameInAssignedComputers(const Hierarchy& from, const Hierarchy& to)
{
  // Paths in the set's order are renamed in place; only when that breaks
  // the order (or makes two paths one) are they put into a set again.
  StoredDirectories& stored = storedDirectories();
  if (storedInPathOrder()) {
    // The paths that stay keep their order; the moved ones go in at their
    // places, one equal to a path there made one with it.
    StoredDirectories moved;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < stored.size(); ++i) {
      if (Hierarchy::startWith(stored[i], from))
        moved.push_back(std::move(stored[i]));
      else if (kept++ != i)
        stored[kept - 1] = std::move(stored[i]);
    }
    stored.resize(kept);
    for (std::deque<std::string>& path : moved) {
      Hierarchy::replace(path, from, to);
      const auto at = std::lower_bound(stored.begin(), stored.end(), path, &Hierarchy::less);
      if (at == stored.end() || Hierarchy::less(path, *at)) stored.insert(at, std::move(path));
    }
    writeStoredDirectories();
    return;
  }
  Directories directories = hierarchyDirectories();
  Directories renamed;
  while (!directories.empty()) {
    auto node = directories.extract(directories.begin());
    if (node.value().startWith(from)) node.value().replace(from, to);
    renamed.insert(std::move(node));
  }
  update(std::move(renamed));
}

void AssignedComputers::renameInAllAssignedComputer(const Hierarchy& from, const Hierarchy& to)
{
  for (const SmartPtr<AssignedComputer>& parsed : readEntries()) {
    if (!parsed->hierarchy().startWith(from)) continue;
    const SmartPtr<AssignedComputer> entry = copyOf(*parsed);
    Hierarchy moved = entry->hierarchy();
    moved.replace(from, to);
    entry->hierarchy(moved);
    update(*entry);
  }
}

}  // namespace application::dm
