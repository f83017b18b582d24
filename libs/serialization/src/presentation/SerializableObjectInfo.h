#pragma once
// sl::SerializableObjectInfo: one entry of the tree by which an RPC server
// describes its remote objects to a browsing peer. An entry holds the
// description of one object's type and, keyed by instance name, the entries
// of the objects it owns; the root entry stands for the server. Entries are
// remote objects themselves: a whole tree travels as the value of one
// property, and every change of a child list is a reflected event that the
// entry also forwards to its own subscribers.
//
// Threads: an entry takes no lock for its own members; whoever changes a
// tree serialises the changes (the introspection server under its write
// lock, calls from a peer on the entry's thread). Building an entry takes
// the described object's lock only to list what it owns.
//
// Bad input: no operation fails. A key already present makes AddInstance
// keep the old child, an absent key makes RemoveInstance and RenameInstance
// change nothing; every change is forwarded all the same.
#include "presentation/IExternizable.h"

#include <map>
#include <string>
#include <vector>

namespace sl {

class SerializablePropertyInfo;

class SerializableObjectInfo : public IExternizable {
  SL_EXTERNIZABLE_CLASS(SerializableObjectInfo)
  SL_CREATABLE_CLASS(SerializableObjectInfo)

public:
  using SlBaseClass = IExternizable;
  using Children = std::map<std::string, SmartPtr<SerializableObjectInfo>>;
  using Statistics = std::map<std::string, std::vector<unsigned>>;

  // Positions of the counters in a statistics vector.
  static const unsigned cInCalls;
  static const unsigned cInXmlSize;
  static const unsigned cInBinarySize;
  static const unsigned cOutCalls;
  static const unsigned cOutXmlSize;
  static const unsigned cOutBinarySize;

  // An empty entry: the root entry, and what the factory makes.
  SerializableObjectInfo();
  // The entry of the object and, recursively, of everything it owns; a null
  // object gives an empty entry.
  explicit SerializableObjectInfo(IExternizable* object);
  ~SerializableObjectInfo() override;
  static void reflectClass(ClassRecipe<SerializableObjectInfo>& recipe);

  // The entry of an object, built while no server is current; only the
  // returned entry then registers under the caller's context (and joins the
  // thread's current server and parent, if any).
  static SmartPtr<SerializableObjectInfo> Create(IExternizable* object);

  // ---- reflected events ----
  void AddInstance(const std::string& name, SmartPtr<SerializableObjectInfo> entry);
  void RenameInstance(const std::string& oldName, const std::string& newName);
  void RemoveInstance(const std::string& name);
  void UpdateFooStatistik(const Statistics& statistics);
  void UpdateXmlContent(const std::string& content);

  // The entry under the key anywhere below: a direct child first, then the
  // children's subtrees in key order; empty when none.
  SmartPtr<SerializableObjectInfo> Find(const std::string& name) const;
  // A walk of the tree; no entry sends anything of its own.
  void SendUpdate() const;
  // Empties the children, the statistics and the type description; the
  // entry's own name, subscriptions and registration stay.
  void Clear();

  SmartPtr<SerializablePropertyInfo> mTypeDescr;
  Children mChilds;
  Statistics mFooStatistic;
};

}  // namespace sl
