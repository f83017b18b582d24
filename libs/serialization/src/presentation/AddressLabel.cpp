#include "presentation/AddressLabel.h"

#include "graphic/Point.h"
#include "graphic/StatBitArray.h"
#include "log/FullLog.h"
#include "presentation/IExternizable.h"
#include "presentation/SerialScatterGather.h"
#include "threading/CreateLockableType.h"

#include <atomic>
#include <iomanip>
#include <mutex>
#include <ostream>
#include <vector>

namespace sl {

namespace {

using Pool = hx::threading::CreateLockableType<std::vector<hx::StatBitArray*>>;

Pool& bitArrayPool()
{
  // Arrays in the pool live as long as the process.
  static Pool* pool = new Pool();
  return *pool;
}

std::atomic<std::uint32_t> gTransactionId{0};
std::atomic<std::uint32_t> gTransactionIdBlock{0};

const char* const cForbiddenInPaths = "&|<>\\";
const char* const cForbiddenInNames = "&|<>\\/";

// The segments of a path: runs of "/" count as one, leading and trailing
// ones are ignored.
std::vector<std::string> segmentsOf(const std::string& path)
{
  std::vector<std::string> segments;
  std::string::size_type start = 0;
  while (start < path.size()) {
    const std::string::size_type end = path.find('/', start);
    const std::string::size_type stop = end == std::string::npos ? path.size() : end;
    if (stop > start) segments.push_back(path.substr(start, stop - start));
    start = stop + 1;
  }
  return segments;
}

// The segments of path from `from` on, each followed by "/".
std::string joinedSegments(const std::string& path, std::string::size_type from)
{
  std::string joined;
  std::string::size_type start = from;
  while (start < path.size()) {
    const std::string::size_type end = path.find('/', start);
    const std::string::size_type stop = end == std::string::npos ? path.size() : end;
    if (stop > start) {
      joined.append(path, start, stop - start);
      joined += '/';
    }
    start = stop + 1;
  }
  return joined;
}

std::uint32_t firstWord(const hx::StatBitArray& bits)
{
  std::uint32_t word = 0;
  const int columns = bits.width() < 32 ? bits.width() : 32;
  if (bits.height() < 1) return 0;
  for (int c = 0; c < columns; ++c)
    if (bits.test(static_cast<unsigned>(c), 0)) word |= 1u << c;
  return word;
}

}  // namespace

hx::StatBitArray* AllocBitArray(unsigned int width)
{
  Pool& pool = bitArrayPool();
  hx::StatBitArray* bits = nullptr;
  {
    std::lock_guard<Pool> hold(pool);
    if (!pool.empty()) {
      bits = pool.back();
      pool.pop_back();
    }
  }
  if (bits == nullptr) bits = new hx::StatBitArray();
  const int wanted = static_cast<int>(width) > bits->width() ? static_cast<int>(width) : bits->width();
  const int rows = bits->height() > 1 ? bits->height() : 1;
  if (wanted != bits->width() || rows != bits->height()) bits->Resize(hx::Point(wanted, rows));
  return bits;
}

void ReleaseBitArray(hx::StatBitArray* bits)
{
  if (bits == nullptr) return;
  bits->Reset();
  Pool& pool = bitArrayPool();
  std::lock_guard<Pool> hold(pool);
  pool.push_back(bits);
}

namespace detail {
const TypeInfo* objectTypeInfo(const IExternizable* object)
{
  return object != nullptr ? object->getTypeInfo() : nullptr;
}
const std::string& objectPath(const IExternizable* object) { return object->mUrpPath; }
}  // namespace detail

AddressLabel::AddressLabel() = default;

AddressLabel::AddressLabel(int channel) : mDestination(channel) {}

AddressLabel::AddressLabel(int channel, ConnectorBehaviour filter) : mDestination(channel), mFilter(filter) {}

AddressLabel::AddressLabel(ConnectorBehaviour filter) : mFilter(filter) {}

AddressLabel::AddressLabel(ADRESS_MODIFIER modifier)
{
  if (modifier == EXCLUDE_SENDER) mExcluded = SerializationContext::GetSerializationContext().GetCurrentChannel();
}

AddressLabel::AddressLabel(const hx::StatBitArray& bits, unsigned int row) { copyRow(bits, row); }

AddressLabel::AddressLabel(const hx::StatBitArray& bits, ConnectorBehaviour filter) : mFilter(filter)
{
  copyRow(bits, 0);
}

AddressLabel::AddressLabel(const hx::StatBitArray& bits, ADRESS_MODIFIER modifier, unsigned int row)
    : AddressLabel(modifier)
{
  copyRow(bits, row);
}

AddressLabel::AddressLabel(std::string path, std::string method, bool isStatic)
    : mPath(std::move(path)), mMethod(std::move(method)), mIsStatic(isStatic), mDestination(-1)
{
}

AddressLabel::AddressLabel(ConnectorBehaviour filter, std::string path, std::string method, bool isStatic)
    : mPath(std::move(path)), mMethod(std::move(method)), mIsStatic(isStatic), mDestination(-1), mFilter(filter)
{
}

AddressLabel::AddressLabel(int channel, std::string path, std::string method, bool isStatic)
    : mPath(std::move(path)), mMethod(std::move(method)), mIsStatic(isStatic), mDestination(channel)
{
}

AddressLabel::AddressLabel(int channel, std::string path) : mPath(std::move(path)), mDestination(channel) {}

AddressLabel::AddressLabel(const AddressLabel& other)
    : mAttributes(other.mAttributes),
      mPath(other.mPath),
      mMethod(other.mMethod),
      mIsStatic(other.mIsStatic),
      mDestination(other.mDestination),
      mExcluded(other.mExcluded),
      mFilter(other.mFilter)
{
  if (other.mChannelSet != nullptr) copyRow(*other.mChannelSet, 0);
}

AddressLabel& AddressLabel::operator=(const AddressLabel& other)
{
  if (this == &other) return *this;
  mAttributes = other.mAttributes;
  mTransportProperties = other.mTransportProperties;
  mPath = other.mPath;
  mMethod = other.mMethod;
  mIsStatic = other.mIsStatic;
  mDestination = other.mDestination;
  mExcluded = other.mExcluded;
  mFilter = other.mFilter;
  dropChannelSet();
  if (other.mChannelSet != nullptr) copyRow(*other.mChannelSet, 0);
  return *this;
}

AddressLabel::~AddressLabel() { dropChannelSet(); }

void AddressLabel::init(const hx::StatBitArray& bits, unsigned int row)
{
  mAttributes = METHOD_BROADCAST;
  mDestination = -2;
  mExcluded = -2;
  mFilter = CONNECTOR_BEHAVIOUR_ANY;
  dropChannelSet();
  copyRow(bits, row);
}

void AddressLabel::copyRow(const hx::StatBitArray& bits, unsigned int row)
{
  dropChannelSet();
  mChannelSet = AllocBitArray(static_cast<unsigned int>(bits.width()));
  if (static_cast<int>(row) < bits.height()) mChannelSet->Assign(0, bits, static_cast<int>(row), 1);
}

void AddressLabel::dropChannelSet()
{
  ReleaseBitArray(mChannelSet);
  mChannelSet = nullptr;
}

void AddressLabel::clearExcluded() const
{
  if (mChannelSet != nullptr && mExcluded >= 0 && mExcluded < mChannelSet->width() && mChannelSet->height() > 0)
    mChannelSet->Reset(static_cast<unsigned>(mExcluded), 0u);
}

bool AddressLabel::FinishAddressLabel(const IExternizable* object, const MethodInfo* method)
{
  if (method == nullptr) {
    const TypeInfo* record = detail::objectTypeInfo(object);
    method = record != nullptr ? record->GetMethod(mMethod) : nullptr;
    if (method == nullptr) return InitializeDestinations(object, nullptr);
  }
  mAttributes = method->mAttributes;
  mTransportProperties = method->mTransportProperties;
  return InitializeDestinations(object, method);
}

bool AddressLabel::InitializeDestinations(const IExternizable* object, const MethodInfo* method)
{
  if ((mAttributes & METHOD_PRIVATE) != 0) {
    HX_LOG(hx::LogError) << "prevent calling a private method remotly: '"
                         << (method != nullptr ? method->mName : mMethod) << "'";
    dropChannelSet();
    mDestination = -2;
    return false;
  }
  if (mChannelSet == nullptr && mDestination == -2 && object != nullptr) {
    if ((mAttributes & METHOD_EVENT) != 0) {
      const SubscribtionStateMatrix& subscribers = object->mSubscribers;
      std::lock_guard<const hx::threading::Lockable> hold(subscribers);
      if (subscribers.rowCount(SUBSCRIBERS) != 0) {
        mChannelSet = AllocBitArray(static_cast<unsigned int>(subscribers.width()));
        mChannelSet->Assign(0, subscribers, SUBSCRIBERS, 1);
      }
    } else if ((mAttributes & METHOD_REQUEST) != 0) {
      mDestination = object->getHomeChannel();
    } else if ((mAttributes & METHOD_BROADCAST) != 0) {
      mDestination = -1;
    } else {
      mDestination = object->getRequestChannel();
      if (mDestination == -2) mDestination = SerializationContext::GetSerializationContext().GetCurrentChannel();
    }
  }
  bool valid = false;
  if (mDestination >= 0 && mDestination != mExcluded) {
    valid = true;
  } else if (mChannelSet != nullptr) {
    clearExcluded();
    valid = mChannelSet->sumSetPositions() != 0;
  } else {
    valid = mDestination == -1 && mExcluded != -1;
  }
  // Events and responses name the object as seen from the peer: behind the
  // server's network address. An object on no server keeps its plain path.
  if (valid && (mAttributes & (METHOD_EVENT | METHOD_RESPONSE)) != 0 && object != nullptr) {
    SmartPtr<RPC_Server> server;
    {
      hx::threading::ReadHold hold(*object);
      server = object->mRpcServer;
    }
    if (server) mPath = server->getNetworkAddress() + mPath;
  }
  return valid;
}

bool AddressLabel::IsDestination(int channel) const
{
  if (mDestination == -1) return true;
  if (channel == mExcluded) return false;
  if (channel == mDestination) return true;
  if (mChannelSet == nullptr || channel < 0 || channel >= mChannelSet->width() || mChannelSet->height() < 1)
    return false;
  return mChannelSet->test(static_cast<unsigned>(channel), 0);
}

int AddressLabel::GetSingleCastAddress() const { return mDestination == mExcluded ? -2 : mDestination; }

const hx::StatBitArray* AddressLabel::GetMultiCastAddress() const
{
  clearExcluded();
  return mChannelSet;
}

std::uint32_t AddressLabel::CreateTransactionId()
{
  std::uint32_t id = gTransactionId.fetch_add(1) + 1;
  if (id == 0xFFFFFFFFu) id = gTransactionId.fetch_add(1) + 1;
  return id;
}

std::uint32_t AddressLabel::CreateTransactionIdBlock(unsigned int count) { return gTransactionIdBlock.fetch_add(count); }

std::string AddressLabel::MergePath(const std::string& a, const std::string& b) { return a + b; }

void AddressLabel::SplitPath(std::string& location, std::string& name, const std::string& path)
{
  const std::string::size_type slash = path.rfind('/');
  if (slash == std::string::npos) {
    location.clear();
    name = path;
  } else {
    location = path.substr(0, slash + 1);
    name = path.substr(slash + 1);
  }
}

std::string AddressLabel::FlipPath(const std::string& path)
{
  const std::vector<std::string> segments = segmentsOf(path);
  std::string flipped;
  for (auto it = segments.rbegin(); it != segments.rend(); ++it) {
    flipped += *it;
    flipped += '/';
  }
  return flipped;
}

std::string AddressLabel::NormalizePath(const std::string& original, const std::string& firstSegment)
{
  // A loop rather than recursion, and linear work per step: a peer's route
  // may hold thousands of segments.
  std::string path = original;
  std::string segment = firstSegment;
  while (true) {
    if (path.empty()) return std::string();
    const std::string::size_type at = segment.empty() ? std::string::npos : path.find(segment);
    if (at == std::string::npos) return std::string();
    const std::string::size_type tailStart = at + segment.size();
    if (at == 0 || tailStart >= path.size()) return path;
    // The tail's first segment, runs of "/" counting as one.
    std::string::size_type first = path.find_first_not_of('/', tailStart);
    if (first == std::string::npos) return path;
    std::string::size_type firstEnd = path.find('/', first);
    if (firstEnd == std::string::npos) firstEnd = path.size();
    const std::string next = path.substr(first, firstEnd - first) + "/";
    const std::string::size_type inHead = path.find(next);
    if (inHead >= at || inHead + next.size() != at) return path;
    std::string extended = path.substr(0, at);
    extended += joinedSegments(path, firstEnd);
    path.swap(extended);
    segment = next;
  }
}

std::string AddressLabel::CutPrefixPathSegment(const std::string& prefix, const std::string& path)
{
  if (!path.empty() && path.find('/') != std::string::npos && path.compare(0, prefix.size(), prefix) == 0)
    return path.substr(prefix.size());
  return path;
}

std::string AddressLabel::CutPrefixPathSegment(const std::string& path)
{
  const std::string::size_type slash = path.find('/');
  if (path.empty() || slash == std::string::npos) return path;
  return path.substr(slash + 1);
}

std::string AddressLabel::GetFirstPathSegment(const std::string& path)
{
  const std::string::size_type slash = path.find('/');
  if (slash == std::string::npos) return std::string();
  return path.substr(0, slash + 1);
}

bool AddressLabel::IsValidLocation(const std::string& location)
{
  if (location.empty()) return true;
  if (location.find_first_of(cForbiddenInPaths) != std::string::npos) return false;
  return location.back() == '/';
}

bool AddressLabel::IsValidPath(const std::string& path)
{
  return path.find_first_of(cForbiddenInPaths) == std::string::npos;
}

bool AddressLabel::IsValidName(const std::string& name)
{
  return !name.empty() && name.find_first_of(cForbiddenInNames) == std::string::npos;
}

std::ostream& operator<<(std::ostream& os, const AddressLabel& label)
{
  const hx::StatBitArray* set = label.GetMultiCastAddress();
  if (set != nullptr && set->sumSetPositions() != 0) {
    const std::ios::fmtflags flags = os.flags();
    os << "0x" << std::hex << firstWord(*set);
    os.flags(flags);
  } else {
    os << "single dest.: " << label.GetSingleCastAddress();
  }
  os << ", excluded: " << label.getExcluded() << (label.isStatic() ? ", static " : ", ") << label.getPath()
     << "::" << label.getMethod();
  return os;
}

}  // namespace sl
