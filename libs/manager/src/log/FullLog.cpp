#include "log/FullLog.h"

#include "log/LogContainer.h"
#include "log/LogEventType.h"
#include "threading/Thread.h"
#include "time/DateTime.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <locale>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <shared_mutex>
#include <sstream>
#include <vector>

namespace hx {

std::atomic<std::time_t> pLogStartTime{-1};

namespace log_detail {
std::atomic<int> gGateLevel{INT_MIN};
thread_local int gInsideLog = 0;
}  // namespace log_detail

std::atomic<bool> FullLog::gInitialized{false};
std::atomic<int> FullLog::g_nested{0};
threading::Lockable FullLog::g_lock;
std::map<std::string, std::string> FullLog::g_properties;

namespace {

// The running container. Lines hold the shared lock while they hand over,
// so LogExit (exclusive) never deletes a container a line is printing into.
std::shared_mutex gContainerGuard;
LogContainer* gContainer = nullptr;
std::atomic<int> gContainerLevel{LogError};

std::atomic<log_detail::LineSink> gSink{nullptr};
std::atomic<int> gSinkLevel{LogError};

std::atomic<bool (*)()> gLazyStart{nullptr};
std::atomic<std::string (*)()> gFirstFileLine{nullptr};
std::atomic<void (*)()> gFileLogEnded{nullptr};

// Serialises the recomputation of the gate.
std::mutex gGateLock;

void recomputeGate()
{
  std::lock_guard<std::mutex> guard(gGateLock);
  int gate = INT_MIN;
  if (gSink.load() != nullptr) gate = std::max(gate, gSinkLevel.load());
  if (FullLog::isInitialized())
    gate = std::max(gate, gContainerLevel.load());
  else if (gLazyStart.load() != nullptr)
    gate = INT_MAX;  // every line must be constructed to start logging
  log_detail::gGateLevel.store(gate);
}

// Indentation stacks by thread; guarded by FullLog::g_lock, never destroyed.
std::map<pthread_t, std::vector<float>>& tabs()
{
  static auto* stacks = new std::map<pthread_t, std::vector<float>>;
  return *stacks;
}

// Raises the calling thread's hand-over count for its life; first() tells
// whether no other hand-over was in progress on this thread.
class InsideLog {
public:
  InsideLog() : mPrevious(log_detail::gInsideLog++) {}
  ~InsideLog() { --log_detail::gInsideLog; }
  InsideLog(const InsideLog&) = delete;
  InsideLog& operator=(const InsideLog&) = delete;
  bool first() const { return mPrevious == 0; }

private:
  int mPrevious;
};

// Text streams for lines, kept per thread. A line that ends while the pool
// is already gone (in another thread-local object's destructor) has a
// stream of its own.
constexpr std::size_t cPooledStreams = 4;
// A stream that held a longer text is not kept, so that a few long lines
// leave no large buffers behind.
constexpr std::size_t cPooledTextLength = 4096;
enum PoolState { PoolNotMade, PoolAlive, PoolGone };
thread_local PoolState tPoolState = PoolNotMade;

struct StreamPool {
  StreamPool() { tPoolState = PoolAlive; }
  ~StreamPool() { tPoolState = PoolGone; }
  std::vector<std::unique_ptr<std::stringstream>> streams;
};
thread_local StreamPool tPool;

// The calling thread's pool, made on first use; null once it is gone.
StreamPool* pool()
{
  if (tPoolState == PoolGone) return nullptr;
  return &tPool;
}

// The fixed part of a line head, collected for one insertion into the line's
// stream: a chain of stream insertions costs more than the rest of a short
// line. Numbers come out as the stream's own formatting writes them in the
// classic locale.
class HeadText {
public:
  void put(const char* text, std::size_t length)
  {
    length = std::min(length, sizeof mText - mLength);
    std::memcpy(mText + mLength, text, length);
    mLength += length;
  }
  void put(const char* text) { put(text, std::strlen(text)); }
  void put(char c) { put(&c, 1); }
  template <class Number>
  void number(Number value, int base = 10)
  {
    const auto result = std::to_chars(mText + mLength, mText + sizeof mText, value, base);
    if (result.ec == std::errc()) mLength = static_cast<std::size_t>(result.ptr - mText);
  }
  void writeTo(std::ostream& os) const { os.write(mText, static_cast<std::streamsize>(mLength)); }

private:
  char mText[96];
  std::size_t mLength = 0;
};

// Empties the text but keeps the stream's buffer, so that the next line
// does not grow a fresh one again. The stream's own reset frees it.
void emptyKeepingBuffer(std::stringstream& stream)
{
  std::string buffer = std::move(stream).str();
  buffer.clear();
  stream.str(std::move(buffer));
}

std::stringstream& takeStream()
{
  StreamPool* streams = pool();
  if (streams != nullptr && !streams->streams.empty()) {
    std::stringstream* stream = streams->streams.back().release();
    streams->streams.pop_back();
    return *stream;
  }
  return *new std::stringstream;
}

void giveBack(std::stringstream& stream, bool keep)
{
  if (!keep) {
    delete &stream;
    return;
  }
  // The next line starts as a fresh stream would, but in the buffer the
  // last one grew (a handed-over line left it empty already).
  if (!stream.view().empty()) emptyKeepingBuffer(stream);
  stream.clear();
  stream.flags(std::ios_base::skipws | std::ios_base::dec);
  stream.fill(' ');
  stream.width(0);
  stream.precision(6);
  if (stream.getloc() != std::locale()) stream.imbue(std::locale());
  StreamPool* streams = pool();
  if (streams != nullptr && streams->streams.size() < cPooledStreams)
    streams->streams.emplace_back(&stream);
  else
    delete &stream;
}

}  // namespace

namespace log_detail {

void setSetupHooks(const SetupHooks& hooks)
{
  gFirstFileLine = hooks.firstFileLine;
  gFileLogEnded = hooks.fileLogEnded;
  gLazyStart = hooks.lazyStart;
  recomputeGate();
}

bool hasLazyStart() { return gLazyStart.load() != nullptr; }

bool firstFileLine(std::string& line)
{
  auto hook = gFirstFileLine.load();
  if (hook == nullptr) return false;
  line = hook();
  return true;
}

void notifyFileLogEnded()
{
  if (auto hook = gFileLogEnded.load()) hook();
}

void containerLevelChanged(const LogContainer* container, int level)
{
  {
    std::shared_lock<std::shared_mutex> guard(gContainerGuard);
    if (container != gContainer) return;
    gContainerLevel = level;
  }
  recomputeGate();
}

void setLineSink(LineSink sink)
{
  gSink = sink;
  recomputeGate();
}

void setLevel(int level)
{
  gSinkLevel = level;
  recomputeGate();
}

int level() { return gSinkLevel.load(); }

}  // namespace log_detail

std::ostream& properties(std::ostream& os)
{
  std::lock_guard<threading::Lockable> guard(FullLog::g_lock);
  bool first = true;
  for (const auto& [name, value] : FullLog::g_properties) {
    if (!first) os << ',';
    first = false;
    os << '"' << name << "\"=\"" << value << '"';
  }
  return os;
}

FullLog::FullLog(int level) : mLevel(level), mSavedErrno(errno), mText(takeStream())
{
  if (!isInitialized()) {
    if (auto start = gLazyStart.load()) {
      // Lines of the start itself (the option parser logs too) see a depth
      // above 1 and do not start again.
      if (g_nested.fetch_add(1) + 1 == 1) start();
      g_nested.fetch_sub(1);
    }
  }
  if (!isInitialized() || level == LogPlain) return;
  {
    std::lock_guard<threading::Lockable> guard(g_lock);
    if (!g_properties.empty()) mText << properties << ':';
  }
  HeadText text;
  text.put(LogContainer::label(level));
  text.put(':');
  text.number(LogContainer::labelCounter(level));
  text.put(": ");
  text.writeTo(mText);
}

FullLog::FullLog(int level, const char* file, int line) : FullLog(level)
{
  mStatement = true;
  if (level != LogPlain) head(file, line);
}

FullLog::~FullLog()
{
  if (mStatement) {
    // A derived line may have replaced the text (the secure line scrubs it),
    // which puts the write position back to the start.
    mText.seekp(0, std::ios_base::end);
    mText << '\n';
  }
  // -1 for a failed stream: such a stream is not kept either.
  const auto written = static_cast<long long>(mText.tellp());
  mLongestText = std::max(mLongestText, written < 0 ? SIZE_MAX : static_cast<std::size_t>(written));
  {
    InsideLog inside;
    if (inside.first()) flush();
  }
  giveBack(mText, mLongestText <= cPooledTextLength);
  errno = mSavedErrno;
}

namespace {
// The source path relative to the tree. The build maps the tree's own
// prefix away, but a compiler cache may hand the compiler paths relative to
// the build folder ("../../libs/..."), which the map does not catch.
const char* sourcePath(const char* file)
{
  if (file == nullptr) return "";
  for (;;) {
    if (file[0] == '.' && file[1] == '/')
      file += 2;
    else if (file[0] == '.' && file[1] == '.' && file[2] == '/')
      file += 3;
    else
      return file;
  }
}
}  // namespace

std::ostream& FullLog::stream() { return mText; }

std::ostream& FullLog::head(const char* file, int line)
{
  const char* source = sourcePath(file);
  mText.write(source, static_cast<std::streamsize>(std::strlen(source)));
  HeadText text;
  text.put('(');
  text.number(line);
  text.put("): P-T: $");
  // The process in lower-case hex as std::hex writes it, the thread as a
  // pointer is written: "0x" and its digits (a null one as "0").
  text.number(static_cast<unsigned long>(threading::GetCurrentProcessID()), 16);
  text.put("-$");
  const auto thread = reinterpret_cast<std::uintptr_t>(reinterpret_cast<const void*>(threading::GetCurrentThreadId()));
  if (thread != 0) text.put("0x");
  text.number(thread, 16);
  text.put(" : ");
  text.writeTo(mText);
  return mText;
}

FullLog& FullLog::operator()(const char* format, ...)
{
  InsideLog inside;
  if (!inside.first() || format == nullptr) return *this;
  va_list args;
  va_start(args, format);
  if (isInitialized()) {
    std::shared_lock<std::shared_mutex> guard(gContainerGuard);
    if (gContainer != nullptr) {
      va_list copy;
      va_copy(copy, args);
      gContainer->PrintUncounted(mLevel, format, copy);
      va_end(copy);
    }
  }
  const auto sink = gSink.load();
  if (sink != nullptr && mLevel <= gSinkLevel.load()) {
    char buffer[cMaxLogLineLength + 1];
    const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    if (n >= 0) sink(mLevel, std::string(buffer, std::min(static_cast<std::size_t>(n), cMaxLogLineLength)));
  }
  va_end(args);
  return *this;
}

void FullLog::flush()
{
  std::string text(mText.view());
  emptyKeepingBuffer(mText);
  mText.clear();
  mLongestText = std::max(mLongestText, text.size());
  if (text.empty()) return;
  const auto sink = gSink.load();
  if (sink != nullptr && mLevel <= gSinkLevel.load()) sink(mLevel, text);
  if (isInitialized()) {
    std::shared_lock<std::shared_mutex> guard(gContainerGuard);
    if (gContainer != nullptr) gContainer->PrintText(mLevel, std::move(text));
  }
}

bool FullLog::init(int devices, int level, const std::string& logFile, const std::string& user,
                   const std::string& domain, const std::string& password)
{
  if (isInitialized()) return false;
  auto* container = new LogContainer(devices, level, "");
  if ((devices & LogToFile) != 0 && !logFile.empty()) container->SetFile(logFile, user, domain, password);
  {
    std::unique_lock<std::shared_mutex> guard(gContainerGuard);
    if (gContainer != nullptr) {
      guard.unlock();
      delete container;
      return false;
    }
    pLogStartTime = static_cast<std::time_t>(time::DateTime::Current().seconds());
    gContainer = container;
    gContainerLevel = container->GetLevel();
    gInitialized = true;
  }
  recomputeGate();
  return true;
}

void FullLog::LogExit()
{
  LogContainer* container;
  {
    std::unique_lock<std::shared_mutex> guard(gContainerGuard);
    container = gContainer;
    gContainer = nullptr;
    gInitialized = false;
  }
  recomputeGate();
  delete container;
}

LogContainer* FullLog::container()
{
  std::shared_lock<std::shared_mutex> guard(gContainerGuard);
  return gContainer;
}

namespace {
int counterIfInitialized(int level) { return FullLog::isInitialized() ? LogContainer::counter(level) : 0; }

template <class Query>
bool askContainer(Query query)
{
  std::shared_lock<std::shared_mutex> guard(gContainerGuard);
  return gContainer != nullptr && (gContainer->*query)();
}
}  // namespace

int FullLog::NumberExceptions() { return counterIfInitialized(LogException); }
int FullLog::NumberErrors() { return counterIfInitialized(LogError); }
int FullLog::NumberWarnings() { return counterIfInitialized(LogWarning); }
int FullLog::NumberProfiles() { return counterIfInitialized(LogProfile); }
int FullLog::NumberInfos() { return counterIfInitialized(LogInfo); }

bool FullLog::IsToDebug() { return askContainer(&LogContainer::IsToDebug); }
bool FullLog::IsToFile() { return askContainer(&LogContainer::IsToFile); }
bool FullLog::IsToConsole() { return askContainer(&LogContainer::IsToConsole); }
bool FullLog::IsToZipMemory() { return askContainer(&LogContainer::IsToZipMemory); }

std::string FullLog::getLogFileName()
{
  std::shared_lock<std::shared_mutex> guard(gContainerGuard);
  return gContainer != nullptr ? gContainer->getFileName() : std::string();
}

LogEventType& FullLog::GetLogEvent()
{
  // Never destroyed: a container thread left running at exit may still emit.
  static auto* event = new LogEventType;
  return *event;
}

bool FullLog::WriteMemoryLog(const std::string&) { return false; }

float FullLog::getTab()
{
  std::lock_guard<threading::Lockable> guard(g_lock);
  const auto& stack = tabs()[pthread_self()];
  return stack.empty() ? 0.0f : stack.back();
}

void FullLog::incTab(float step)
{
  std::lock_guard<threading::Lockable> guard(g_lock);
  auto& stack = tabs()[pthread_self()];
  if (stack.empty())
    stack.push_back(step);
  else
    stack.back() += step;
}

void FullLog::pushTab(float value)
{
  std::lock_guard<threading::Lockable> guard(g_lock);
  tabs()[pthread_self()].push_back(value);
}

void FullLog::popTab()
{
  std::lock_guard<threading::Lockable> guard(g_lock);
  auto& stack = tabs()[pthread_self()];
  if (!stack.empty()) stack.pop_back();
}

}  // namespace hx
