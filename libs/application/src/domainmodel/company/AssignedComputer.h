#pragma once
// application::dm::AssignedComputer ("AssignedComputer", "1.3"): one
// computer of a company's assigned-computers list: its place in the
// directory tree that the supporters arrange, when it was added (server
// time), and the policies a support session on it applies (device bits of
// ComputerIODevicesPolicy, access by password or by the user's permission,
// what happens to the user at the session's end). Four members (three
// texts and a pair of texts) are carried unchanged; nothing gives them a
// meaning.
//
// Stored as the complex value "AssignedComputer": version, identity, the
// first and second texts, the hierarchy (array of texts), the creation time
// (ISO 8601 with milliseconds), device and access policies, the third text,
// a retired text ("1.1", written empty, read and dropped), the post-session
// policy ("1.2") and the pair ("1.3"). A reader takes the later members only
// when the stored version carries them; members not read keep their values.
// Reading a message that does not fit throws the message's errors.
//
// Entries are values: one read from the list is a new object each time, and
// a change reaches the store only when it is written back through the
// owner list. The owner is not held (the list outlives the entries it
// hands out while they are used on its thread).
//
// One thread at a time (the list's); no lock.
#include "delegate/SmartPtr.h"
#include "domainmodel/ComputerIdentity.h"
#include "domainmodel/DO_Shortcuts.h"
#include "domainmodel/values/DateTime.h"
#include "presentation/ISerializable.h"

#include <cstdint>
#include <deque>
#include <string>
#include <utility>

namespace service {
class ServiceRepository;
}

namespace application::dm {

class AssignedComputers;

class AssignedComputer : public sl::ISerializable, public DO_Shortcuts {
public:
  // A path in the directory tree, top directory first; empty is the root.
  class Hierarchy : public std::deque<std::string> {
  public:
    using std::deque<std::string>::deque;
    Hierarchy() = default;
    Hierarchy(const std::deque<std::string>& parts) : std::deque<std::string>(parts) {}

    // At least as many parts as `prefix`, the first ones equal byte for
    // byte. Every path starts with the root.
    bool startWith(const Hierarchy& prefix) const { return startWith(*this, prefix); }
    // Drops as many leading parts as `from` has (unchecked: callers ask
    // startWith first) and puts the parts of `to` in front.
    void replace(const Hierarchy& from, const Hierarchy& to) { replace(*this, from, to); }

    // A path that equals the beginning of another comes first. Otherwise
    // the first part that differs decides, by the process locale's
    // collation (QString::localeAwareCompare over the UTF-8 texts); where
    // the collation ranks two different parts equal, their bytes decide, so
    // that different paths never count as equal.
    bool operator<(const Hierarchy& other) const { return less(*this, other); }
    bool operator==(const Hierarchy& other) const { return !(*this < other) && !(other < *this); }
    bool operator!=(const Hierarchy& other) const { return !(*this == other); }

    // The part order alone: negative, 0 (same bytes) or positive.
    static int compareParts(const std::string& a, const std::string& b);
    // The path order, startWith and replace for paths in the stored form's
    // plain queues.
    static bool less(const std::deque<std::string>& a, const std::deque<std::string>& b);
    static bool startWith(const std::deque<std::string>& path, const std::deque<std::string>& prefix);
    static void replace(std::deque<std::string>& path, const std::deque<std::string>& from,
                        const std::deque<std::string>& to);
  };

  using Ptr = SmartPtr<AssignedComputer>;
  using TextPair = std::pair<std::string, std::string>;

  static constexpr const char* cTypeName = "AssignedComputer";
  static constexpr const char* cVersion = "1.3";
  static constexpr std::int32_t cInitialDevicePolicy = 16;  // DisableWallpaper

  AssignedComputer() = default;
  ~AssignedComputer() override;

  virtual std::string getType() const { return cTypeName; }
  virtual std::string getVersion() const { return cVersion; }

  // A new entry of `owner` for the computer, created now by the server's
  // clock (the RPC service of the registry; the zero time without one),
  // third text empty. Writes nothing.
  static Ptr create(const ComputerIdentity& computer, AssignedComputers* owner, ::service::ServiceRepository* services);
  // The entry stored in `text`; empty when the text is no whole entry.
  static Ptr fromText(const std::string& text);
  // The stored form.
  std::string asText() const;

  // The device policy with the bits added (or cleared); a policy of 0 or
  // less counts as IODevicesDefault first. Not written back.
  std::int32_t addAnIoDevicePolicy(std::int32_t bits);
  std::int32_t removeAnIoDevicePolicy(std::int32_t bits);
  // Clears `remove`, falls back to IODevicesDefault when nothing is left,
  // adds `add`; then writes the entry back to its list.
  void setComputerIoDevicePolicy(std::int32_t add, std::int32_t remove);
  // Writes the entry back to its list (nothing without one).
  void updateInThisInAssignedComputers();

  const std::string& computerIdentity() const { return mComputerIdentity; }
  const Hierarchy& hierarchy() const { return mHierarchy; }
  void hierarchy(const Hierarchy& path) { mHierarchy = path; }
  const DateTime& creationTime() const { return mCreationTime; }
  std::int32_t devicePolicy() const { return mDevicePolicy; }
  std::int32_t accessPolicy() const { return mAccessPolicy; }
  void accessPolicy(std::int32_t policy) { mAccessPolicy = policy; }
  std::int32_t postSessionPolicy() const { return mPostSessionPolicy; }
  void postSessionPolicy(std::int32_t policy) { mPostSessionPolicy = policy; }
  const std::string& firstText() const { return mFirstText; }
  const std::string& secondText() const { return mSecondText; }
  const std::string& thirdText() const { return mThirdText; }
  const TextPair& textPair() const { return mTextPair; }
  AssignedComputers* owner() const { return mOwner; }
  void owner(AssignedComputers* list) { mOwner = list; }

  void serialize(sl::Message& message) const override;
  sl::ISerializable* deserialize(sl::Message& message) override;

private:
  std::string mComputerIdentity;
  std::string mFirstText;
  std::string mSecondText;
  std::string mThirdText;
  TextPair mTextPair;
  Hierarchy mHierarchy;
  DateTime mCreationTime;
  std::int32_t mDevicePolicy = cInitialDevicePolicy;
  std::int32_t mAccessPolicy = 0;
  std::int32_t mPostSessionPolicy = 0;
  AssignedComputers* mOwner = nullptr;
};

}  // namespace application::dm
