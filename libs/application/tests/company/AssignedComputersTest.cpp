// Assigned computers: the versioned stored form of an entry, the device
// policy arithmetic, the list's keys and order, the directory tree with its
// removals and renames, the path order in two locales (different paths that
// the collation ranks equal included, every part ordered as the Qt string
// of its bytes), directories written by one list as another list reads
// their stored text, entries equal in time and identity, and values another
// client stored in another form.
#include "domainmodel/company/AssignedComputer.h"
#include "domainmodel/company/AssignedComputers.h"
#include "domainmodel/company/CompanyAccount.h"
#include "support/MainThreadQueue.h"

#include <QLocale>
#include <QString>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

using application::dm::AssignedComputer;
using application::dm::AssignedComputers;
using application::dm::CompanyAccount;
using application::dm::ComputerIdentity;
using application::dm::DateTime;
using application::testing::MainThreadQueue;
using Hierarchy = AssignedComputer::Hierarchy;

// An entry in the stored form of the current version.
std::string entryText(const std::string& identity, const Hierarchy& path, const std::string& time)
{
  std::string parts;
  for (const std::string& part : path) parts += (parts.empty() ? "\"" : ",\"") + part + "\"";
  return R"([["1.3",")" + identity + R"(","","",[)" + parts + R"(],")" + time +
         R"(",17,1,"","",0,[["p","q"]]]])";
}

std::vector<std::string> identities(const AssignedComputers::Entries& entries)
{
  std::vector<std::string> texts;
  for (const auto& entry : entries) texts.push_back(entry->computerIdentity());
  return texts;
}

TEST(AssignedComputerEntry, AStoredEntryReadsTheMembersItsVersionCarries)
{
  struct Case {
    const char* text;
    int postSession;
    AssignedComputer::TextPair pair;
  };
  const Case cases[] = {
      {R"([["1.0","Computer~A","t1","t2",["a","b"],"2024-03-07T09:05:07:042Z",5,1,"t3"]])", 0, {}},
      {R"([["1.2","Computer~A","t1","t2",["a","b"],"2024-03-07T09:05:07:042Z",5,1,"t3","",2]])", 2, {}},
      {R"([["1.3","Computer~A","t1","t2",["a","b"],"2024-03-07T09:05:07:042Z",5,1,"t3","",2,[["p","q"]]]])", 2,
       {"p", "q"}},
  };
  for (const Case& c : cases) {
    const auto entry = AssignedComputer::fromText(c.text);
    ASSERT_TRUE(entry) << c.text;
    EXPECT_EQ(entry->computerIdentity(), "Computer~A");
    EXPECT_EQ(entry->firstText(), "t1");
    EXPECT_EQ(entry->secondText(), "t2");
    EXPECT_EQ(entry->thirdText(), "t3");
    EXPECT_EQ(entry->hierarchy(), Hierarchy({"a", "b"}));
    EXPECT_EQ(entry->creationTime().toISO8601_w_MS(), "2024-03-07T09:05:07:042Z");
    EXPECT_EQ(entry->devicePolicy(), 5);
    EXPECT_EQ(entry->accessPolicy(), 1);
    EXPECT_EQ(entry->postSessionPolicy(), c.postSession) << c.text;
    EXPECT_EQ(entry->textPair(), c.pair) << c.text;
  }
  // Written in the current version, the retired member empty; read back whole.
  const auto entry = AssignedComputer::fromText(cases[2].text);
  EXPECT_EQ(entry->asText(), cases[2].text);
}

TEST(AssignedComputerEntry, TextsThatAreNoWholeEntryGiveNone)
{
  for (const char* text : {"", "not json", "[]", R"([["1.3","Computer~A"]])", R"([[5,6,7]])", "[\"1.3\"]"})
    EXPECT_FALSE(AssignedComputer::fromText(text)) << text;
}

TEST(AssignedComputerEntry, DevicePolicyArithmetic)
{
  struct Case {
    const char* what;
    int start;
    int (*change)(AssignedComputer&);
    int result;
  };
  const Case cases[] = {
      {"set +4 -3 on 17", 17, [](AssignedComputer& e) { e.setComputerIoDevicePolicy(4, 3); return e.devicePolicy(); },
       20},
      {"set +2 -4 on 4: the default bit comes back", 4,
       [](AssignedComputer& e) { e.setComputerIoDevicePolicy(2, 4); return e.devicePolicy(); }, 3},
      {"set +0 -0 on 0", 0, [](AssignedComputer& e) { e.setComputerIoDevicePolicy(0, 0); return e.devicePolicy(); },
       1},
      {"remove 16 on 16", 16, [](AssignedComputer& e) { return e.removeAnIoDevicePolicy(16); }, 0},
      {"add 2 on 0", 0, [](AssignedComputer& e) { return e.addAnIoDevicePolicy(2); }, 3},
      {"add 2 on -5", -5, [](AssignedComputer& e) { return e.addAnIoDevicePolicy(2); }, 3},
      {"remove 1 on -1", -1, [](AssignedComputer& e) { return e.removeAnIoDevicePolicy(1); }, 0},
      {"add 32 on 5", 5, [](AssignedComputer& e) { return e.addAnIoDevicePolicy(32); }, 37},
  };
  for (const Case& c : cases) {
    const auto entry = AssignedComputer::fromText(
        R"([["1.3","Computer~A","","",[],"",)" + std::to_string(c.start) + R"(,0,"","",0,[["",""]]]])");
    ASSERT_TRUE(entry) << c.what;
    EXPECT_EQ(c.change(*entry), c.result) << c.what;
    EXPECT_EQ(entry->devicePolicy(), c.result) << c.what;
  }
  // Removing 16 from 16 and then adding 2, on one entry.
  AssignedComputer entry;
  EXPECT_EQ(entry.devicePolicy(), 16);
  entry.removeAnIoDevicePolicy(16);
  EXPECT_EQ(entry.addAnIoDevicePolicy(2), 3);
}

TEST(DirectoryPaths, PrefixesComeFirstAndStartWithComparesWholeParts)
{
  const Hierarchy root, a{"a"}, ab{"a", "b"}, b{"b"}, abJoined{"ab"};
  EXPECT_TRUE(a < ab);
  EXPECT_FALSE(ab < a);
  EXPECT_TRUE(root < a);
  EXPECT_FALSE(a < a);
  EXPECT_TRUE(a == Hierarchy({"a"}));
  EXPECT_TRUE(ab.startWith(a));
  EXPECT_TRUE(ab.startWith(root));
  EXPECT_TRUE(root.startWith(root));
  EXPECT_FALSE(b.startWith(ab));
  EXPECT_FALSE(abJoined.startWith(a));
  EXPECT_FALSE(a.startWith(ab));

  Hierarchy moved{"a", "b", "c"};
  moved.replace(a, Hierarchy({"x", "y"}));
  EXPECT_EQ(moved, Hierarchy({"x", "y", "b", "c"}));
  moved.replace(Hierarchy({"x", "y"}), root);
  EXPECT_EQ(moved, Hierarchy({"b", "c"}));
}

// Pins the process's collation for one test and puts it back afterwards.
class InLocale {
public:
  explicit InLocale(const QLocale& locale) : mBefore(QLocale()) { QLocale::setDefault(locale); }
  ~InLocale() { QLocale::setDefault(mBefore); }

private:
  QLocale mBefore;
};

std::vector<std::string> firstParts(const std::set<Hierarchy>& paths)
{
  std::vector<std::string> parts;
  for (const Hierarchy& path : paths) parts.push_back(path.empty() ? "" : path.front());
  return parts;
}

TEST(DirectoryPaths, TheOrderFollowsTheCollationOfTheLocale)
{
  const std::vector<Hierarchy> paths{{"Zebra"}, {"apfel"}, {"\xC3\x84pfel"}, {"apfel", "kern"}};
  {
    const InLocale pinned(QLocale::c());
    const std::set<Hierarchy> set(paths.begin(), paths.end());
    EXPECT_EQ(firstParts(set), (std::vector<std::string>{"Zebra", "apfel", "apfel", "\xC3\x84pfel"}));
  }
  {
    const InLocale pinned(QLocale(QLocale::German, QLocale::Germany));
    const std::set<Hierarchy> set(paths.begin(), paths.end());
    EXPECT_EQ(firstParts(set), (std::vector<std::string>{"apfel", "apfel", "\xC3\x84pfel", "Zebra"}));
  }
}

TEST(DirectoryPaths, DifferentPartsThatTheCollationRanksEqualStayTwoDirectories)
{
  // A soft hyphen is ignorable in German; invalid bytes all read as the
  // replacement character in any locale.
  const std::pair<std::string, std::string> pairs[] = {{"a", "a\xC2\xAD"}, {"\xFF", "\xFE"}};
  for (const QLocale& locale : {QLocale::c(), QLocale(QLocale::German, QLocale::Germany)}) {
    const InLocale pinned(locale);
    for (const auto& [x, y] : pairs) {
      const Hierarchy a{x}, b{y};
      EXPECT_NE(a < b, b < a) << locale.name().toStdString();
      EXPECT_EQ(std::set<Hierarchy>({a, b, Hierarchy({x, "sub"})}).size(), 3u) << locale.name().toStdString();
      EXPECT_NE(a, b);
    }
  }
}

std::string shown(const std::string& bytes)
{
  std::string text;
  for (const unsigned char c : bytes) {
    static const char digits[] = "0123456789ABCDEF";
    text += "\\x";
    text += digits[c >> 4];
    text += digits[c & 15];
  }
  return text;
}

int signOf(int value) { return (value > 0) - (value < 0); }

TEST(DirectoryPaths, PartsOrderAsTheQtStringsOfTheirBytesThenByBytes)
{
  // Byte-order marks in front and inside, cut and overlong sequences,
  // encoded surrogates, code points past the last, nulls and ignorable
  // characters, then bytes of a fixed pseudo-random sequence.
  std::vector<std::string> parts{"", "a", "A", "\xEF\xBB\xBF" "a", "a\xEF\xBB\xBF", "\xEF\xBB\xBF", "\xEF\xBB", "\xC3",
                                 "\xC3\x84", "\xC3\x84pfel", "\xE0\x80\x80", "\xC0\xAF", "\xED\xA0\x80",
                                 "\xED\xA0\x80\xED\xB0\x80", "\xF0\x9F\x98\x80", "\xF0\x9F\x98", "\xF4\x90\x80\x80",
                                 "\xFF", "\xFE\xFF", std::string("a\0b", 3), std::string("a\0c", 3),
                                 std::string(1, '\0'), "Zebra", "apfel", "a\xC2\xAD", "\xC2\xAD"};
  std::uint32_t state = 12345;
  for (int i = 0; i < 50; ++i) {
    std::string part;
    state = state * 1103515245u + 12345u;
    for (std::uint32_t n = (state >> 16) % 7; n > 0; --n) {
      state = state * 1103515245u + 12345u;
      part.push_back(static_cast<char>(state >> 16));
    }
    parts.push_back(part);
  }
  for (const QLocale& locale : {QLocale::c(), QLocale(QLocale::German, QLocale::Germany)}) {
    const InLocale pinned(locale);
    for (const std::string& a : parts) {
      const QString qa = QString::fromUtf8(a.data(), static_cast<qsizetype>(a.size()));
      for (const std::string& b : parts) {
        const QString qb = QString::fromUtf8(b.data(), static_cast<qsizetype>(b.size()));
        int expected = a == b ? 0 : qa.localeAwareCompare(qb);
        if (expected == 0 && a != b) expected = a < b ? -1 : 1;
        EXPECT_EQ(signOf(Hierarchy::compareParts(a, b)), signOf(expected))
            << shown(a) << " " << shown(b) << " " << locale.name().toStdString();
      }
    }
  }
}

class AssignedComputersList : public ::testing::Test {
protected:
  AssignedComputersList() { list->setIdentity("AssignedComputers~N"); }
  ~AssignedComputersList() override
  {
    list->onShutdownBegin();
    list.reset();
    main.drain();
  }
  void enter(const std::string& name, const Hierarchy& path, const std::string& time = "2024-03-07T09:05:07:042Z")
  {
    list->setPersistantKey(AssignedComputers::entryKey("Computer~" + name), entryText("Computer~" + name, path, time));
  }

  MainThreadQueue main;
  SmartPtr<AssignedComputers> list{new AssignedComputers()};
};

TEST_F(AssignedComputersList, KeysOfEntriesAndDirectories)
{
  list->addComputerIfNew(ComputerIdentity("X"), SmartPtr<CompanyAccount>());
  list->addHierarchyDirectory(Hierarchy({"a"}));
  EXPECT_EQ(list->get(), (std::deque<std::string>{"AssignedComputer~Computer{TILDE}X",
                                                  "HierarchyDirectories~AssignedComputers{TILDE}N"}));
  EXPECT_EQ(list->get("AssignedComputer~Computer{TILDE}X").rfind(R"([["1.3","Computer~X",)", 0), 0u);
  EXPECT_EQ(list->get("HierarchyDirectories~AssignedComputers{TILDE}N"), R"([[["a"]]])");
  EXPECT_TRUE(list->has(ComputerIdentity("X")));
  EXPECT_FALSE(list->has(ComputerIdentity("Y")));
  list->removeComputer(ComputerIdentity("X"));
  EXPECT_FALSE(list->has(ComputerIdentity("X")));
  EXPECT_TRUE(list->hierarchyDirectories() == AssignedComputers::Directories({Hierarchy({"a"})}));
}

TEST_F(AssignedComputersList, EntriesAreListedByCreationTimeThenIdentityAndForeignValuesAreSkipped)
{
  enter("B", {}, "2024-03-07T09:05:07:042Z");
  enter("A", {}, "2024-03-07T09:05:07:042Z");
  enter("C", {}, "2024-03-07T09:05:07:041Z");
  enter("0", {}, "2024-03-08T00:00:00:000Z");
  list->setPersistantKey("AssignedComputer~Computer{TILDE}junk", "not json");
  list->setPersistantKey("AssignedComputer~Computer{TILDE}short", R"([["1.3","Computer~short"]])");
  list->setPersistantKey("AssignedComputer~Computer{TILDE}kind", R"({"a":1})");
  list->setPersistantKey("Other~Computer{TILDE}D", entryText("Computer~D", {}, "2020-01-01T00:00:00:000Z"));
  list->addHierarchyDirectory(Hierarchy({"a"}));

  const auto entries = list->assignedComputers();
  EXPECT_EQ(identities(entries), (std::vector<std::string>{"Computer~C", "Computer~A", "Computer~B", "Computer~0"}));
  for (const auto& entry : entries) EXPECT_EQ(entry->owner(), list.get());
  EXPECT_EQ(list->findByComputerIdentity(ComputerIdentity("A"))->computerIdentity(), "Computer~A");
  EXPECT_FALSE(list->findByComputerIdentity(ComputerIdentity("D")));
  EXPECT_FALSE(list->findByComputerIdentity(ComputerIdentity("junk")));
  // An entry is a new object on every read.
  EXPECT_NE(list->findByComputerIdentity(ComputerIdentity("A")).get(),
            list->findByComputerIdentity(ComputerIdentity("A")).get());
}

TEST_F(AssignedComputersList, AnEntryChangedAndWrittenBackReadsChanged)
{
  enter("A", {"a"});
  const auto entry = list->findByComputerIdentity(ComputerIdentity("A"));
  entry->setComputerIoDevicePolicy(4, 3);
  EXPECT_EQ(list->findByComputerIdentity(ComputerIdentity("A"))->devicePolicy(), 20);
  entry->postSessionPolicy(2);
  EXPECT_EQ(list->findByComputerIdentity(ComputerIdentity("A"))->postSessionPolicy(), 0);
  entry->updateInThisInAssignedComputers();
  EXPECT_EQ(list->findByComputerIdentity(ComputerIdentity("A"))->postSessionPolicy(), 2);
}

TEST_F(AssignedComputersList, EveryReadOfTheEntriesFollowsTheStoreAsItIsNow)
{
  // The store hands the list each new state whole; a read answers for the
  // values as they are now, whatever an earlier read saw.
  const std::string keyA = AssignedComputers::entryKey("Computer~A");
  const std::string keyB = AssignedComputers::entryKey("Computer~B");
  const std::string a = entryText("Computer~A", {"a"}, "2024-03-07T09:05:07:042Z");
  const std::string b = entryText("Computer~B", {}, "2024-03-08T00:00:00:000Z");
  struct Step {
    AssignedComputers::Values store;
    std::vector<std::string> listed;
    const char* directoryOfA;  // null: A is not listed
  };
  const Step steps[] = {
      {{{keyA, a}, {keyB, b}}, {"Computer~A", "Computer~B"}, "a"},
      {{{keyA, entryText("Computer~A", {"x"}, "2024-03-07T09:05:07:042Z")}, {keyB, b}},
       {"Computer~A", "Computer~B"},
       "x"},
      {{{keyA, entryText("Computer~A", {"a"}, "2024-03-09T00:00:00:000Z")}, {keyB, b}},
       {"Computer~B", "Computer~A"},
       "a"},
      {{{keyA, "not json"}, {keyB, b}}, {"Computer~B"}, nullptr},
      {{{keyB, b}}, {"Computer~B"}, nullptr},
      {{{keyA, a}, {keyB, b}}, {"Computer~A", "Computer~B"}, "a"},
      {{{"AAA~x", a}, {keyA, a}, {"Zzz~y", b}}, {"Computer~A"}, "a"},
      {{{"AAA~x", a}, {AssignedComputers::entryKey("Computer~C"), a}}, {"Computer~A"}, "a"},
      {{}, {}, nullptr},
  };
  for (const Step& step : steps) {
    list->combine(step.store, AssignedComputers::cVersion);
    const std::string at = step.store.empty() ? "empty" : step.store.begin()->second;
    EXPECT_EQ(identities(list->assignedComputers()), step.listed) << at;
    const auto entryA = list->findByComputerIdentity(ComputerIdentity("A"));
    ASSERT_EQ(static_cast<bool>(entryA), step.directoryOfA != nullptr) << at;
    if (entryA) {
      EXPECT_EQ(entryA->hierarchy(), Hierarchy({step.directoryOfA})) << at;
      EXPECT_EQ(entryA->owner(), list.get());
      // A change not written back stays in the object handed out.
      entryA->hierarchy(Hierarchy({"changed"}));
      entryA->accessPolicy(7);
      EXPECT_EQ(list->findByComputerIdentity(ComputerIdentity("A"))->hierarchy(), Hierarchy({step.directoryOfA}));
      EXPECT_EQ(list->findByComputerIdentity(ComputerIdentity("A"))->accessPolicy(), 1);
    }
  }
}

TEST_F(AssignedComputersList, EveryReadOfTheDirectoriesFollowsTheStoreAndTheLocaleAsTheyAreNow)
{
  const std::string key = list->directoriesKey();
  // The stored form: the message's array around the array of paths.
  const std::string fruit = "[[[\"Zebra\"],[\"apfel\"],[\"\xC3\x84pfel\"]]]";
  const QLocale german(QLocale::German, QLocale::Germany);
  struct Step {
    std::string text;  // empty: no key
    QLocale locale;
    std::vector<std::string> firstParts;
  };
  const Step steps[] = {
      {fruit, QLocale::c(), {"Zebra", "apfel", "\xC3\x84pfel"}},
      {fruit, german, {"apfel", "\xC3\x84pfel", "Zebra"}},
      {fruit, QLocale::c(), {"Zebra", "apfel", "\xC3\x84pfel"}},
      {R"([[["b"],["a","c"]]])", QLocale::c(), {"a", "b"}},
      {"[5]", QLocale::c(), {}},
      {fruit, german, {"apfel", "\xC3\x84pfel", "Zebra"}},
      {"", german, {}},
      {fruit, QLocale::c(), {"Zebra", "apfel", "\xC3\x84pfel"}},
  };
  for (const Step& step : steps) {
    const InLocale pinned(step.locale);
    AssignedComputers::Values store;
    if (!step.text.empty()) store[key] = step.text;
    list->combine(store, AssignedComputers::cVersion);
    EXPECT_EQ(firstParts(list->hierarchyDirectories()), step.firstParts) << step.text;
  }
}

TEST_F(AssignedComputersList, WithoutOrWithAnUnreadableDirectoriesKeyThereAreNoDirectories)
{
  EXPECT_TRUE(list->hierarchyDirectories().empty());
  for (const char* text : {"not json", "[5]", R"([[5]])", R"([{"a":1}])"}) {
    list->setPersistantKey(list->directoriesKey(), text);
    EXPECT_TRUE(list->hierarchyDirectories().empty()) << text;
  }
}

TEST_F(AssignedComputersList, RemovingADirectoryTakesTheEntriesAndDirectoriesBelowItAndLeavesAb)
{
  for (const Hierarchy& dir : std::vector<Hierarchy>{{"a"}, {"a", "b"}, {"ab"}, {"c"}, {"a", "b", "c"}})
    list->addHierarchyDirectory(dir);
  enter("inA", {"a"});
  enter("inAB", {"a", "b"});
  enter("inAb", {"ab"});
  enter("atRoot", {});
  list->removeHierarchyDirectory(Hierarchy({"a"}));
  EXPECT_TRUE(list->hierarchyDirectories() == AssignedComputers::Directories({Hierarchy({"ab"}), Hierarchy({"c"})}));
  EXPECT_EQ(identities(list->assignedComputers()), (std::vector<std::string>{"Computer~atRoot", "Computer~inAb"}));
}

TEST_F(AssignedComputersList, RenamingADirectoryMovesTheDirectoriesAndEntriesBelowItAndLeavesAb)
{
  for (const Hierarchy& dir : std::vector<Hierarchy>{{"a"}, {"a", "b"}, {"ab"}}) list->addHierarchyDirectory(dir);
  enter("inAB", {"a", "b"});
  enter("inAb", {"ab"});
  list->renameHierarchyDirectory(Hierarchy({"a"}), Hierarchy({"x"}));
  EXPECT_TRUE(list->hierarchyDirectories() ==
              AssignedComputers::Directories({Hierarchy({"ab"}), Hierarchy({"x"}), Hierarchy({"x", "b"})}));
  EXPECT_EQ(list->findByComputerIdentity(ComputerIdentity("inAB"))->hierarchy(), Hierarchy({"x", "b"}));
  EXPECT_EQ(list->findByComputerIdentity(ComputerIdentity("inAb"))->hierarchy(), Hierarchy({"ab"}));
}

TEST_F(AssignedComputersList, TheDirectoriesItWroteReadAsTheirStoredTextReadsInAnotherList)
{
  // Texts the stored form must escape or carry as raw bytes.
  const std::vector<Hierarchy> written{{"quote\"d", "back\\slash"}, {std::string("nul\0byte", 8)},
                                       {"control\x01\x1F\n\t"},      {"\xFF\xFE", "\xC3"},
                                       {"ti~lde", "{TILDE}"},          {"\xC3\x84pfel", "\xF0\x9F\x98\x80"},
                                       {"gone"},                       {""}};
  for (const Hierarchy& dir : written) list->addHierarchyDirectory(dir);
  list->renameHierarchyDirectory(Hierarchy({"ti~lde"}), Hierarchy({"moved"}));
  list->removeHierarchyDirectory(Hierarchy({"gone"}));
  const SmartPtr<AssignedComputers> other(new AssignedComputers());
  other->setIdentity(list->getIdentity());
  other->combine(list->getPersistantValues(), AssignedComputers::cVersion);

  const AssignedComputers::Directories read = list->hierarchyDirectories();
  EXPECT_TRUE(read == other->hierarchyDirectories());
  EXPECT_EQ(read.size(), written.size() - 1);
  EXPECT_EQ(read.count(Hierarchy({"moved", "{TILDE}"})), 1u);
  EXPECT_EQ(read.count(Hierarchy({std::string("nul\0byte", 8)})), 1u);
  EXPECT_EQ(read.count(Hierarchy({"\xFF\xFE", "\xC3"})), 1u);
  other->onShutdownBegin();
}

// The stored form of directories, from their parts (none needing escapes).
std::string storedPaths(const std::vector<std::vector<std::string>>& paths)
{
  std::string text = "[[";
  for (const auto& path : paths) {
    text += text.size() > 2 ? ",[" : "[";
    for (std::size_t i = 0; i < path.size(); ++i) text += (i ? ",\"" : "\"") + path[i] + "\"";
    text += "]";
  }
  return text + "]]";
}

TEST_F(AssignedComputersList, EachDirectoryChangeWritesItsSetInTheCurrentOrderWhateverTheStoredOrder)
{
  // The text written is the one of the changed set: paths stored in another
  // locale's order, out of order or twice come out ordered and once, as do
  // paths a rename moves past others or joins.
  const QLocale german(QLocale::German, QLocale::Germany);
  const std::string apfel = "\xC3\x84pfel";
  const std::string fruitInC = storedPaths({{"Zebra"}, {"apfel"}, {apfel}});
  const Hierarchy a{"a"}, b{"b"}, c{"c"}, z{"z"};
  struct Case {
    const char* name;
    std::string stored;  // empty: no key
    QLocale locale;
    std::function<void(AssignedComputers&)> change;
    std::string written;
  };
  const Case cases[] = {
      {"add, another locale's order", fruitInC, german, [&](AssignedComputers& l) { l.addHierarchyDirectory(b); },
       storedPaths({{"apfel"}, {apfel}, {"b"}, {"Zebra"}})},
      {"add, in order", storedPaths({{"a"}, {"c"}}), QLocale::c(),
       [&](AssignedComputers& l) { l.addHierarchyDirectory(b); }, storedPaths({{"a"}, {"b"}, {"c"}})},
      {"add one there", storedPaths({{"a"}, {"c"}}), QLocale::c(),
       [&](AssignedComputers& l) { l.addHierarchyDirectory(c); }, storedPaths({{"a"}, {"c"}})},
      {"add, out of order and twice", storedPaths({{"b"}, {"a"}, {"b"}}), QLocale::c(),
       [&](AssignedComputers& l) { l.addHierarchyDirectory(c); }, storedPaths({{"a"}, {"b"}, {"c"}})},
      {"add without a key", "", QLocale::c(), [&](AssignedComputers& l) { l.addHierarchyDirectory(a); },
       storedPaths({{"a"}})},
      {"add to an unreadable value", "[5]", QLocale::c(), [&](AssignedComputers& l) { l.addHierarchyDirectory(a); },
       storedPaths({{"a"}})},
      {"remove, another locale's order", fruitInC, german,
       [&](AssignedComputers& l) { l.removeHierarchyStartingWith(Hierarchy({"Zebra"})); },
       storedPaths({{"apfel"}, {apfel}})},
      {"remove, in order", storedPaths({{"a"}, {"a", "b"}, {"ab"}}), QLocale::c(),
       [&](AssignedComputers& l) { l.removeHierarchyStartingWith(a); }, storedPaths({{"ab"}})},
      {"remove, out of order", storedPaths({{"c"}, {"a", "b"}, {"b"}}), QLocale::c(),
       [&](AssignedComputers& l) { l.removeHierarchyStartingWith(a); }, storedPaths({{"b"}, {"c"}})},
      {"remove without a key", "", QLocale::c(), [&](AssignedComputers& l) { l.removeHierarchyStartingWith(a); },
       storedPaths({})},
      {"rename keeping the order", storedPaths({{"a"}, {"a", "b"}, {"c"}}), QLocale::c(),
       [&](AssignedComputers& l) { l.renameInAssignedComputers(a, b); }, storedPaths({{"b"}, {"b", "b"}, {"c"}})},
      {"rename past others", storedPaths({{"a"}, {"a", "c"}, {"b"}, {"c"}}), QLocale::c(),
       [&](AssignedComputers& l) { l.renameInAssignedComputers(a, z); },
       storedPaths({{"b"}, {"c"}, {"z"}, {"z", "c"}})},
      {"rename joining two", storedPaths({{"a"}, {"b"}}), QLocale::c(),
       [&](AssignedComputers& l) { l.renameInAssignedComputers(a, b); }, storedPaths({{"b"}})},
      {"rename of nothing, another locale's order", fruitInC, german,
       [&](AssignedComputers& l) { l.renameInAssignedComputers(z, a); }, storedPaths({{"apfel"}, {apfel}, {"Zebra"}})},
      {"rename, out of order", storedPaths({{"c"}, {"a"}}), QLocale::c(),
       [&](AssignedComputers& l) { l.renameInAssignedComputers(c, b); }, storedPaths({{"a"}, {"b"}})},
  };
  for (const Case& test : cases) {
    const InLocale pinned(test.locale);
    AssignedComputers::Values store;
    if (!test.stored.empty()) store[list->directoriesKey()] = test.stored;
    list->combine(store, AssignedComputers::cVersion);
    // What the store last said is what the change starts from.
    list->clearTransactions(list->currentTransaction());
    list->combine(store, AssignedComputers::cVersion);
    test.change(*list);
    EXPECT_EQ(list->get(list->directoriesKey()), test.written) << test.name;
  }
}

TEST_F(AssignedComputersList, TheDirectoriesKeyFollowsTheIdentity)
{
  list->addHierarchyDirectory(Hierarchy({"a"}));
  list->setIdentity("AssignedComputers~M");
  EXPECT_EQ(list->directoriesKey(), "HierarchyDirectories~AssignedComputers{TILDE}M");
  EXPECT_TRUE(list->hierarchyDirectories().empty());
  list->addHierarchyDirectory(Hierarchy({"b"}));
  EXPECT_EQ(list->get("HierarchyDirectories~AssignedComputers{TILDE}M"), storedPaths({{"b"}}));
  EXPECT_EQ(list->get("HierarchyDirectories~AssignedComputers{TILDE}N"), storedPaths({{"a"}}));
}

TEST_F(AssignedComputersList, OfEntriesEqualInTimeAndIdentityTheFirstKeyIsListedAndFound)
{
  const std::string time = "2024-03-07T09:05:07:042Z";
  list->setPersistantKey(AssignedComputers::entryKey("Computer~k1"), entryText("Computer~same", {"first"}, time));
  list->setPersistantKey(AssignedComputers::entryKey("Computer~k2"), entryText("Computer~same", {"second"}, time));
  EXPECT_EQ(identities(list->assignedComputers()), (std::vector<std::string>{"Computer~same"}));
  EXPECT_EQ(list->findByComputerIdentity(ComputerIdentity("same"))->hierarchy(), Hierarchy({"first"}));
  EXPECT_TRUE(list->has(ComputerIdentity("same")));

  // An earlier creation time comes first, whatever its key.
  list->setPersistantKey(AssignedComputers::entryKey("Computer~k2"),
                         entryText("Computer~same", {"second"}, "2024-03-07T09:05:07:041Z"));
  EXPECT_EQ(identities(list->assignedComputers()), (std::vector<std::string>{"Computer~same", "Computer~same"}));
  EXPECT_EQ(list->findByComputerIdentity(ComputerIdentity("same"))->hierarchy(), Hierarchy({"second"}));

  // A rename writes each moved entry under the key of its identity; there
  // it equals the entry under "k1" in time and identity, and "k1" comes
  // first in key order.
  list->renameInAllAssignedComputer(Hierarchy({"first"}), Hierarchy({"x"}));
  EXPECT_NE(list->get(AssignedComputers::entryKey("Computer~same")).find(R"(["x"])"), std::string::npos);
  const auto entries = list->assignedComputers();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0]->hierarchy(), Hierarchy({"second"}));
  EXPECT_EQ(entries[1]->hierarchy(), Hierarchy({"first"}));
  // The entries handed out are copies: the list's own stay as they are.
  entries[0]->hierarchy(Hierarchy({"changed"}));
  EXPECT_EQ(list->assignedComputers()[0]->hierarchy(), Hierarchy({"second"}));
}

}  // namespace
