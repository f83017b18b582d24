#pragma once
// application::dm::AssignedComputers ("AssignedComputers", "1.0"): the
// server-stored list of the computers on which a company's remote host
// runs, with the directory tree its supporters arrange them in. Stored
// under "AssignedComputers~<account name>" with two kinds of persistent
// keys:
// - "AssignedComputer~<computer identity>" (the identity escaped): one
//   entry in its stored form (AssignedComputer);
// - "HierarchyDirectories~<the list's identity>": the JSON array of the
//   directories, each an array of texts, in path order.
//
// Entries are read anew from the keys on every query, each a new object,
// and listed by creation time, then by identity text. A value under an
// entry key that is no whole entry is skipped, and a directories value that
// does not read as an array of paths reads as no directories; the set is
// ordered anew by the current locale on every read. Every operation reads
// the entries or the directories again, so the list keeps the parsed form
// of each value beside the text it was parsed from and parses a value again
// only when its text changed; the directories it writes it keeps as the
// parsed form of the text written. What a read returns is the same as
// parsing every text anew. No operation reports an error: the writes go
// through the server object's key operations.
//
// Thread rule: the thread that creates it (the main thread), with its
// entries; no locks.
#include "delegate/SmartPtr.h"
#include "domainmodel/ComputerIdentity.h"
#include "domainmodel/DO_Shortcuts.h"
#include "domainmodel/ServerDO.h"
#include "domainmodel/company/AssignedComputer.h"

#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace application::dm {

class CompanyAccount;

class AssignedComputers : public ServerDO, public DO_Shortcuts {
public:
  static constexpr const char* cTypeName = "AssignedComputers";
  static constexpr const char* cVersion = "1.0";
  static constexpr const char* cEntryKey = "AssignedComputer";
  static constexpr const char* cDirectoriesKey = "HierarchyDirectories";

  using Hierarchy = AssignedComputer::Hierarchy;
  using Directories = std::set<Hierarchy>;
  using Entries = std::vector<SmartPtr<AssignedComputer>>;

  // Earlier creation time first; equal times by identity text, byte by
  // byte.
  struct ComputerSorterByDate {
    bool operator()(const SmartPtr<AssignedComputer>& a, const SmartPtr<AssignedComputer>& b) const;
  };

  ~AssignedComputers() override;
  std::string getType() const override { return cTypeName; }
  std::string getVersion() const override { return cVersion; }
  // Drops every signal connection of the list, then the base's step.
  void onShutdownBegin() override;

  // A new entry with the company's defaults (the account may be empty),
  // written under its key; nothing for a computer already listed.
  void addComputerIfNew(const ComputerIdentity& computer, const SmartPtr<CompanyAccount>& account);
  bool has(const ComputerIdentity& computer) const;
  // The first entry in list order with that identity text; empty if none.
  SmartPtr<AssignedComputer> findByComputerIdentity(const ComputerIdentity& computer) const;
  // Every entry in list order, each owned by this list.
  Entries assignedComputers() const;
  void removeComputer(const ComputerIdentity& computer);
  // Writes the entry under its key.
  void update(const AssignedComputer& entry);

  Directories hierarchyDirectories() const;
  void update(const Directories& directories);
  void update(Directories&& directories);
  // Adds the directory and writes the set (also when it was there).
  void addHierarchyDirectory(const Hierarchy& dir);
  // The entries in and below `dir`, then `dir` and the directories below.
  void removeHierarchyDirectory(const Hierarchy& dir);
  void removeAssignedComputersWithin(const Hierarchy& dir);
  void removeHierarchyStartingWith(const Hierarchy& dir);
  // Moves the directories, then the entries, from `from` to `to`.
  void renameHierarchyDirectory(const Hierarchy& from, const Hierarchy& to);
  void renameInAssignedComputers(const Hierarchy& from, const Hierarchy& to);
  void renameInAllAssignedComputer(const Hierarchy& from, const Hierarchy& to);

  static std::string entryKey(const std::string& computerIdentity);
  std::string directoriesKey() const;

private:
  using SortedEntries = std::set<SmartPtr<AssignedComputer>, ComputerSorterByDate>;
  // The parsed entries themselves in list order (of entries equal in time
  // and identity the first in key order), after bringing them up to the
  // keys as they are now. Never changed and never handed out: an entry
  // leaves the list as a copy (copyOf).
  SortedEntries readEntries() const;
  SmartPtr<AssignedComputer> copyOf(const AssignedComputer& parsed) const;
  // The first parsed entry in list order with that identity text.
  SmartPtr<AssignedComputer> parsedEntryOf(const ComputerIdentity& computer) const;
  // Writes the paths in stored order and keeps them as the parsed form of
  // the text written.
  void writeDirectories(std::vector<std::deque<std::string>>&& stored);
  // The directories' key, made again only when the identity changed.
  const std::string& directoriesKeyText() const;
  // The paths of the directories' value as it is now, in stored order (none
  // without a value), parsed again only when its text changed.
  std::vector<std::deque<std::string>>& storedDirectories() const;
  // Whether the stored paths rise strictly in the path order of the current
  // locale: then they are the set's paths in the set's order, and an
  // operation that keeps that order can work on them in place.
  bool storedInPathOrder() const;
  // Writes the stored paths as they are now and keeps the text written.
  void writeStoredDirectories();

  // One key as last read: whether it is an entry key and, for one, the
  // value's text with the entry it parses to (empty: no whole entry).
  struct ParsedKey {
    bool isEntryKey = false;
    bool parsed = false;
    std::string text;
    SmartPtr<AssignedComputer> entry;
  };
  // In key order, for the keys present at the last read of the entries.
  mutable std::map<std::string, ParsedKey> mParsedKeys;
  // The directories' text as last read, and its paths in stored order
  // (none when the text does not read as an array of paths).
  mutable bool mDirectoriesParsed = false;
  mutable std::string mDirectoriesText;
  mutable std::vector<std::deque<std::string>> mStoredDirectories;
  // The directories' key and the identity it was made of.
  mutable bool mDirectoriesKeyMade = false;
  mutable std::string mDirectoriesKeyIdentity;
  mutable std::string mDirectoriesKey;
};

}  // namespace application::dm
