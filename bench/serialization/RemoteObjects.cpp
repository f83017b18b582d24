// The object repository's look-up among 10,000 objects from 1, 4 and 16
// threads against a std::map under a std::shared_mutex, and the local
// invocation of a two-argument method against its method record's own
// Invoke on the same message.
#include "delegate/HoldAlive.h"
#include "presentation/IExternizable.h"
#include "presentation/ObjectRepository.h"
#include "presentation/XmlMessage.h"

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

namespace {

class Meter : public sl::IExternizable {
  SL_EXTERNIZABLE_CLASS(Meter)

public:
  using SlBaseClass = sl::IExternizable;
  using sl::IExternizable::IExternizable;
  static void reflectClass(sl::ClassRecipe<Meter>& recipe) { recipe.method("Set", sl::METHOD_BROADCAST, &Meter::Set); }
  void Set(int value, std::string unit)
  {
    mValue = value;
    mUnit = std::move(unit);
  }
  int mValue = 0;
  std::string mUnit;
};

constexpr int kObjects = 10000;

struct Population {
  Population()
  {
    for (int i = 0; i < kObjects; ++i) {
      objects.emplace_back(new Meter(std::string("dir/m") + std::to_string(i)));
      repository.assignObject(objects.back().get());
      plain.emplace(objects.back()->getUrpPath(), objects.back().get());
      names.push_back(objects.back()->getUrpPath());
    }
  }
  std::vector<SmartPtr<Meter>> objects;
  sl::ObjectRepository repository;
  std::map<std::string, sl::IExternizable*> plain;
  std::shared_mutex plainLock;
  std::vector<std::string> names;
};

Population& population()
{
  static Population* shared = new Population();
  return *shared;
}

void RepositoryLookup(benchmark::State& state)
{
  Population& p = population();
  std::size_t i = static_cast<std::size_t>(state.thread_index()) * 7919;
  for (auto _ : state) {
    hx::smart_ptr::HoldAlive hold;
    benchmark::DoNotOptimize(p.repository.getIExternizableInstance(hold, p.names[i++ % kObjects]));
  }
}
BENCHMARK(RepositoryLookup)->Threads(1)->Threads(4)->Threads(16)->UseRealTime();

void SharedMutexMapLookup(benchmark::State& state)
{
  Population& p = population();
  std::size_t i = static_cast<std::size_t>(state.thread_index()) * 7919;
  for (auto _ : state) {
    std::shared_lock<std::shared_mutex> lock(p.plainLock);
    auto found = p.plain.find(p.names[i++ % kObjects]);
    benchmark::DoNotOptimize(found->second);
  }
}
BENCHMARK(SharedMutexMapLookup)->Threads(1)->Threads(4)->Threads(16)->UseRealTime();

// A message holding one call of Set, read again before every invocation.
struct OneCall {
  OneCall()
  {
    sl::XmlMessage writer;
    sl::AddressLabel label("dir/m", "Set");
    sl::Message::WriteCommand cmd{&writer};
    writer.StartWriteCommand(&cmd, label);
    writer.WriteSignedInt(42);
    writer.WriteString("kPa");
    writer.StopWriteCommand(&cmd);
    package = writer.GetBinaryPackage();
  }
  void rewind(sl::XmlMessage& reader, std::unique_ptr<sl::Message::ReadCommand>& command)
  {
    command.reset();
    reader.Initialize(*package, SmartPtr<sl::TypeRepository>());
    command = std::make_unique<sl::Message::ReadCommand>(&reader);
    reader.StartReadCommand(command.get());
  }
  SmartPtr<sl::SerialScatterGather> package;
};

void LocalInvoke(benchmark::State& state)
{
  SmartPtr<Meter> meter(new Meter(std::string("dir/m")));
  OneCall call;
  sl::XmlMessage reader;
  std::unique_ptr<sl::Message::ReadCommand> command;
  for (auto _ : state) {
    call.rewind(reader, command);
    benchmark::DoNotOptimize(meter->localInvoke("Set", reader));
  }
}
BENCHMARK(LocalInvoke);

void RecordInvoke(benchmark::State& state)
{
  SmartPtr<Meter> meter(new Meter(std::string("dir/m")));
  const sl::MethodInfo* method = Meter::getStaticTypeInfo()->GetMethod("Set");
  OneCall call;
  sl::XmlMessage reader;
  std::unique_ptr<sl::Message::ReadCommand> command;
  for (auto _ : state) {
    call.rewind(reader, command);
    method->Invoke(meter.get(), reader);
    benchmark::DoNotOptimize(meter->mValue);
  }
}
BENCHMARK(RecordInvoke);

}  // namespace
