// The main thread's time per chat change of the session log writer, for a
// session of 1000 and 5000 postings arriving one by one (each change
// handles the new posting and writes the whole log anew), against RapidXML
// alone appending the same entries to a document and printing it after
// each one.
#include "support/MainThreadQueue.h"
#include "support/SessionLogWorld.h"
// Qt's "emit" macro comes after the foundation's signals.
#include "support/ScratchFolders.h"

#include <benchmark/benchmark.h>

#include <rapidxml.hpp>
#include <rapidxml_print.hpp>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace application;

const std::int64_t kStart = 1778137384;

// The i-th posting of the scripted session: a start, then chat lines and
// log events of several kinds.
dm::Posting nth(int i)
{
  const std::int64_t t = kStart + i;
  if (i == 0) return testing::logPosting(dm::LOG_SESSION_START, t, {"Anna Älter", "ROLE_SUPPORTER"});
  switch (i % 4) {
  case 0:
    return testing::posting(dm::CHAT, "Bernd", t, {"-1"}, "Zeile " + std::to_string(i));
  case 1:
    return testing::logPosting(dm::LOG_SESSION_CONTROL_START, t, {"Anna Älter", "Bernd"});
  case 2:
    return testing::logPosting(dm::LOG_FILE_TRANSFER_UPLOAD_START, t, {"datei" + std::to_string(i) + ".txt", "Bernd"});
  default:
    return testing::logPosting(dm::LOG_FILE_TRANSFER_FINISHED, t, {"datei" + std::to_string(i - 1) + ".txt", "Bernd"});
  }
}

std::string scratch()
{
  static const bool ready = [] {
    testing::useScratchFolders("bench_SessionLogWrite");
    return true;
  }();
  (void)ready;
  return testing::scratchFolder("bench-sessionlogs");
}

// The log file of the whole session, as the writer leaves it.
std::string writtenSession(testing::MainThreadQueue& main, int postings)
{
  const std::string logs = scratch();
  std::string text;
  {
    testing::SessionLogWorld world(logs);
    world.createWriter();
    for (int i = 0; i < postings; ++i) world.sessionChat->add(nth(i));
    main.drain();
    std::ifstream in(world.logFile(), std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    text = out.str();
  }
  main.drain();
  std::filesystem::remove_all(logs);
  return text;
}

void BM_WriterPerChatChange(benchmark::State& state)
{
  const int postings = static_cast<int>(state.range(0));
  testing::MainThreadQueue main;
  for (auto _ : state) {
    state.PauseTiming();
    const std::string logs = scratch();
    {
      testing::SessionLogWorld world(logs);
      world.createWriter();
      main.drain();
      state.ResumeTiming();
      for (int i = 0; i < postings; ++i) {
        world.sessionChat->add(nth(i));
        main.drain();
      }
      state.PauseTiming();
    }
    main.drain();
    std::filesystem::remove_all(logs);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * postings);
}

void BM_RapidXmlAppendAndPrintPerChange(benchmark::State& state)
{
  const int postings = static_cast<int>(state.range(0));
  testing::MainThreadQueue main;
  std::string text = writtenSession(main, postings);
  rapidxml::xml_document<> parsed;
  parsed.parse<rapidxml::parse_declaration_node>(text.data());
  rapidxml::xml_node<>* session = parsed.first_node("SessionLog")->first_node("Session");
  std::vector<rapidxml::xml_node<>*> entries;
  for (auto* n = session->first_node(); n; n = n->next_sibling()) entries.push_back(n);
  for (auto _ : state) {
    rapidxml::xml_document<> doc;
    doc.append_node(doc.clone_node(parsed.first_node()));  // the declaration
    auto* root = doc.allocate_node(rapidxml::node_element, "SessionLog");
    root->append_attribute(doc.allocate_attribute("lang", "de-DE"));
    doc.append_node(root);
    auto* copy = doc.allocate_node(rapidxml::node_element, "Session");
    for (auto* a = session->first_attribute(); a; a = a->next_attribute())
      copy->append_attribute(doc.allocate_attribute(a->name(), a->value()));
    root->append_node(copy);
    // One print per posting, spread evenly over the entries (a posting
    // gives one or two).
    std::size_t printed = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      copy->append_node(doc.clone_node(entries[i]));
      const std::size_t due = (i + 1) * static_cast<std::size_t>(postings) / entries.size();
      for (; printed < due; ++printed) {
        std::string out;
        rapidxml::print(std::back_inserter(out), doc, 0);
        benchmark::DoNotOptimize(out.data());
      }
    }
  }
  state.SetItemsProcessed(state.iterations() * postings);
}

}  // namespace

BENCHMARK(BM_WriterPerChatChange)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_RapidXmlAppendAndPrintPerChange)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond)->Iterations(1);
