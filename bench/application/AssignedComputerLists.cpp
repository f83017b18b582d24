// What the assigned-computers list costs: every query reads all entries
// anew. findByComputerIdentity (the last entry in list order, so the whole
// list is read) and renameHierarchyDirectory (half of the entries below
// the renamed directory) on lists of 100, 1000 and 10000 entries, against
// parsing the same entry texts with Boost.JSON alone; and ordering a set of
// 1000 directory paths through QString::localeAwareCompare, as the list
// does, against one reused QCollator giving the same order. Same run.
#include "domainmodel/company/AssignedComputer.h"
#include "domainmodel/company/AssignedComputers.h"
#include "threading/ThreadObj.h"

#include <QCollator>
#include <QLocale>
#include <QString>

#include <boost/json.hpp>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using application::dm::AssignedComputer;
using application::dm::AssignedComputers;
using application::dm::ComputerIdentity;
using Hierarchy = AssignedComputer::Hierarchy;

// A list of `entries` computers, one a second; the odd ones in a, b.
class List {
public:
  explicit List(int entries) : mThread("main", false, true)
  {
    mThread.AssignCurrentForeignThread();
    list->setIdentity("AssignedComputers~bench");
    for (int i = 0; i < entries; ++i) {
      char name[32], time[64];
      std::snprintf(name, sizeof name, "Computer~pc%05d", i);
      std::snprintf(time, sizeof time, "2024-03-%02dT%02d:%02d:%02d:000Z", 1 + i / 86400 % 28, i / 3600 % 24,
                    i / 60 % 60, i % 60);
      const std::string path = i % 2 ? R"(["a","b"])" : R"(["c"])";
      const std::string text = R"([["1.3",")" + std::string(name) + R"(","","",)" + path + R"(,")" + time +
                               R"(",17,1,"","",0,[["",""]]]])";
      list->setPersistantKey(AssignedComputers::entryKey(name), text);
      texts.push_back(text);
      last = name;
    }
    list->update(AssignedComputers::Directories{Hierarchy({"a"}), Hierarchy({"a", "b"}), Hierarchy({"c"})});
  }
  ~List()
  {
    list->onShutdownBegin();
    list.reset();
    while (SmartPtr<hx::delegate::Foo_w_ArgsBase> call = mThread.popNextFunc()) mThread.exec(call);
    mThread.EndForAssignedThread();
  }

  SmartPtr<AssignedComputers> list{new AssignedComputers()};
  std::vector<std::string> texts;
  std::string last;

private:
  hx::threading::ThreadObj mThread;
};

void FindByComputerIdentity(benchmark::State& state)
{
  List l(static_cast<int>(state.range(0)));
  const ComputerIdentity wanted(l.last.substr(l.last.find('~') + 1));
  if (!l.list->findByComputerIdentity(wanted)) throw std::logic_error("the last entry is not found");
  for (auto _ : state) benchmark::DoNotOptimize(l.list->findByComputerIdentity(wanted));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void RenameHierarchyDirectory(benchmark::State& state)
{
  List l(static_cast<int>(state.range(0)));
  const Hierarchy a{"a"}, x{"x"};
  bool there = false;
  // Back and forth, so that every turn moves the same entries.
  for (auto _ : state) {
    l.list->renameHierarchyDirectory(there ? x : a, there ? a : x);
    there = !there;
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BoostJsonParseOfTheEntries(benchmark::State& state)
{
  List l(static_cast<int>(state.range(0)));
  for (auto _ : state)
    for (const std::string& text : l.texts) benchmark::DoNotOptimize(boost::json::parse(text));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// 1000 paths of one to three parts, mixed case and umlauts, in German.
std::vector<Hierarchy> paths()
{
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  const char* const words[] = {"Zentrale", "außendienst", "\xC3\x84rzte", "apfel", "Lager", "b\xC3\xBCro", "Kasse",
                               "empfang", "\xC3\x96sterreich", "werk"};
  std::vector<Hierarchy> made;
  for (int i = 0; i < 1000; ++i) {
    Hierarchy path{std::string(words[i % 10]) + std::to_string(i / 10 % 10)};
    if (i % 3) path.push_back(std::string(words[(i / 3) % 10]) + std::to_string(i % 7));
    if (i % 5 == 0) path.push_back(words[(i / 7) % 10]);
    made.push_back(path);
  }
  return made;
}

// The same order as Hierarchy's, through one collator made once.
struct ByReusedCollator {
  const QCollator* collator;
  bool operator()(const Hierarchy& a, const Hierarchy& b) const
  {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
      if (a[i] == b[i]) continue;
      const int order = collator->compare(QString::fromUtf8(a[i].data(), static_cast<qsizetype>(a[i].size())),
                                          QString::fromUtf8(b[i].data(), static_cast<qsizetype>(b[i].size())));
      if (order != 0) return order < 0;
      return a[i] < b[i];
    }
    return a.size() < b.size();
  }
};

void OrderPathsByLocaleAwareCompare(benchmark::State& state)
{
  const std::vector<Hierarchy> input = paths();
  for (auto _ : state) benchmark::DoNotOptimize(std::set<Hierarchy>(input.begin(), input.end()));
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(input.size()));
}

void OrderPathsByReusedCollator(benchmark::State& state)
{
  const std::vector<Hierarchy> input = paths();
  const QCollator collator{QLocale()};
  const ByReusedCollator less{&collator};
  const std::set<Hierarchy> reference(input.begin(), input.end());
  const std::set<Hierarchy, ByReusedCollator> check(input.begin(), input.end(), less);
  if (!std::equal(reference.begin(), reference.end(), check.begin(), check.end(),
                  [](const Hierarchy& a, const Hierarchy& b) {
                    return static_cast<const std::deque<std::string>&>(a) == b;
                  }))
    throw std::logic_error("the reused collator orders differently");
  for (auto _ : state) benchmark::DoNotOptimize(std::set<Hierarchy, ByReusedCollator>(input.begin(), input.end(), less));
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(input.size()));
}

BENCHMARK(FindByComputerIdentity)->Arg(100)->Arg(1000)->Arg(10000);
BENCHMARK(RenameHierarchyDirectory)->Arg(100)->Arg(1000)->Arg(10000);
BENCHMARK(BoostJsonParseOfTheEntries)->Arg(100)->Arg(1000)->Arg(10000);
BENCHMARK(OrderPathsByLocaleAwareCompare);
BENCHMARK(OrderPathsByReusedCollator);

}  // namespace
