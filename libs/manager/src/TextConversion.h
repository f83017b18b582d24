#pragma once
// hx::toString and hx::fromString: any value with `<<` to text and back, on
// streams of the calling thread, so they are safe from any thread. Each call
// gets its stream in the state of a fresh one (default flags, width, fill and
// precision, no error state); a conversion that runs inside another one's
// `<<` or `>>` gets a fresh stream of its own. Making and imbuing a stream
// cost more than most conversions, and the stored records convert every
// enumeration name and number through here. The streams use the classic
// locale: a national number format set as the global locale never reaches
// texts that peers and stored files read back.
#include "ErrorID.h"

#include <ios>
#include <locale>
#include <memory>
#include <sstream>
#include <string>

namespace hx {

namespace detail {

// The calling thread's output stream, reset and empty, for the lifetime of
// the lease; a nested lease gets a stream of its own.
class OutStreamLease {
public:
  OutStreamLease();
  ~OutStreamLease();
  OutStreamLease(const OutStreamLease&) = delete;
  OutStreamLease& operator=(const OutStreamLease&) = delete;
  std::ostringstream& stream() { return *mStream; }

private:
  // Before mStream: its initialiser sets them.
  std::unique_ptr<std::ostringstream> mOwn;
  bool* mInUse = nullptr;  // the thread stream's flag, when it is the thread's
  std::ostringstream* mStream;
};

// The calling thread's input stream, reset and holding `text`, for the
// lifetime of the lease; a nested lease gets a stream of its own.
class InStreamLease {
public:
  explicit InStreamLease(const std::string& text);
  ~InStreamLease();
  InStreamLease(const InStreamLease&) = delete;
  InStreamLease& operator=(const InStreamLease&) = delete;
  std::istringstream& stream() { return *mStream; }

private:
  // Before mStream: its initialiser sets them.
  std::unique_ptr<std::istringstream> mOwn;
  bool* mInUse = nullptr;  // the thread stream's flag, when it is the thread's
  std::istringstream* mStream;
};

}  // namespace detail

// What `<<` writes for the value on a fresh string stream with default
// settings (decimal numbers, no width; a bool prints as "1" or "0").
template <typename T>
std::string toString(const T& value)
{
  detail::OutStreamLease lease;
  std::ostringstream& os = lease.stream();
  os << value;
  return os.str();
}

// Reads one value with `>>` from the text, in decimal. When the text holds no
// readable value the result is a value-initialised T (0, empty, NoError).
template <typename T>
T fromString(const std::string& text)
{
  detail::InStreamLease lease(text);
  std::istringstream& is = lease.stream();
  T value{};
  is >> value;
  return value;
}

// As above, but an empty text gives `whenEmpty` without reading, and a read
// that fails gives `whenFailed`.
template <typename T>
T fromString(const std::string& text, const T& whenFailed, const T& whenEmpty)
{
  if (text.empty()) return whenEmpty;
  detail::InStreamLease lease(text);
  std::istringstream& is = lease.stream();
  T value{};
  is >> value;
  if (is.fail() || is.bad()) return whenFailed;
  return value;
}

// A result name that cannot be read must not turn into success: the
// one-argument form gives sl_DataContentError for it, never NoError.
template <>
ErrorID fromString<ErrorID>(const std::string& text);

// Instantiated once in the library for the common types.
#define HX_TEXT_CONVERSION_EXTERN(T) \
  extern template std::string toString<T>(const T&); \
  extern template T fromString<T>(const std::string&, const T&, const T&);
HX_TEXT_CONVERSION_EXTERN(std::string)
HX_TEXT_CONVERSION_EXTERN(int)
HX_TEXT_CONVERSION_EXTERN(long)
HX_TEXT_CONVERSION_EXTERN(unsigned int)
HX_TEXT_CONVERSION_EXTERN(unsigned long)
HX_TEXT_CONVERSION_EXTERN(unsigned short)
HX_TEXT_CONVERSION_EXTERN(bool)
HX_TEXT_CONVERSION_EXTERN(ErrorID)
#undef HX_TEXT_CONVERSION_EXTERN
extern template std::string fromString<std::string>(const std::string&);
extern template int fromString<int>(const std::string&);
extern template long fromString<long>(const std::string&);
extern template unsigned int fromString<unsigned int>(const std::string&);
extern template unsigned long fromString<unsigned long>(const std::string&);
extern template unsigned short fromString<unsigned short>(const std::string&);
extern template bool fromString<bool>(const std::string&);

}  // namespace hx
