#include "TextConversion.h"

namespace hx {

namespace detail {
namespace {

// A stream's settings as a fresh stream has them (its locale the classic
// one): what one conversion's `<<` or `>>` changed must not reach the next.
void resetStream(std::ios& stream)
{
  stream.clear();
  stream.flags(std::ios_base::skipws | std::ios_base::dec);
  stream.width(0);
  stream.precision(6);
  stream.fill(stream.widen(' '));
  stream.exceptions(std::ios_base::goodbit);
  stream.tie(nullptr);
  if (stream.getloc() != std::locale::classic()) stream.imbue(std::locale::classic());
}

// Set when the thread's streams are gone at its end: a conversion in a later
// thread-exit destructor then uses a stream of its own.
thread_local bool tStreamsGone = false;

struct ThreadStreams {
  ~ThreadStreams() { tStreamsGone = true; }
  std::ostringstream out;
  std::istringstream in;
  bool outInUse = false;
  bool inInUse = false;
};

ThreadStreams* threadStreams()
{
  if (tStreamsGone) return nullptr;
  static thread_local ThreadStreams streams;
  return &streams;
}

// The thread's stream of the kind `which`, marked in use through `inUse`, or
// a stream of the lease's own (`own`) when the thread's is taken or gone.
template <class Stream>
Stream* leaseStream(Stream ThreadStreams::*which, bool ThreadStreams::*inUse, std::unique_ptr<Stream>& own,
                    bool*& flag)
{
  ThreadStreams* streams = threadStreams();
  if (!streams || streams->*inUse) {
    own = std::make_unique<Stream>();
    return own.get();
  }
  streams->*inUse = true;
  flag = &(streams->*inUse);
  return &(streams->*which);
}

}  // namespace

OutStreamLease::OutStreamLease()
    : mStream(leaseStream(&ThreadStreams::out, &ThreadStreams::outInUse, mOwn, mInUse))
{
  mStream->str(std::string());
  resetStream(*mStream);
}

OutStreamLease::~OutStreamLease()
{
  if (mInUse) *mInUse = false;
}

InStreamLease::InStreamLease(const std::string& text)
    : mStream(leaseStream(&ThreadStreams::in, &ThreadStreams::inInUse, mOwn, mInUse))
{
  resetStream(*mStream);
  mStream->str(text);
}

InStreamLease::~InStreamLease()
{
  if (mInUse) *mInUse = false;
}

}  // namespace detail

#define HX_TEXT_CONVERSION_INSTANCE(T) \
  template std::string toString<T>(const T&); \
  template T fromString<T>(const std::string&, const T&, const T&);
HX_TEXT_CONVERSION_INSTANCE(std::string)
HX_TEXT_CONVERSION_INSTANCE(int)
HX_TEXT_CONVERSION_INSTANCE(long)
HX_TEXT_CONVERSION_INSTANCE(unsigned int)
HX_TEXT_CONVERSION_INSTANCE(unsigned long)
HX_TEXT_CONVERSION_INSTANCE(unsigned short)
HX_TEXT_CONVERSION_INSTANCE(bool)
HX_TEXT_CONVERSION_INSTANCE(ErrorID)
#undef HX_TEXT_CONVERSION_INSTANCE
template std::string fromString<std::string>(const std::string&);
template int fromString<int>(const std::string&);
template long fromString<long>(const std::string&);
template unsigned int fromString<unsigned int>(const std::string&);
template unsigned long fromString<unsigned long>(const std::string&);
template unsigned short fromString<unsigned short>(const std::string&);
template bool fromString<bool>(const std::string&);

template <>
ErrorID fromString<ErrorID>(const std::string& text)
{
  return fromString<ErrorID>(text, sl_DataContentError, sl_DataContentError);
}

}  // namespace hx
