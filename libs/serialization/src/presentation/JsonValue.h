#pragma once
// sl::JsonValue: one node of the JSON value trees of sl::JsonMessage.
//
// An object keeps every member in document order, a repeated name included;
// find() takes the first member of a name. Integers keep their kind: signed
// 64-bit, or unsigned 64-bit (made only by the reader, for integers above the
// signed range). A real is a double.
//
// A plain value: copies are deep, and nothing is locked. The accessors of a
// kind (asArray, asString, ...) throw sl::JsonTypeError on a node of another
// kind. Pointers to the nodes of an array stay valid while nothing is added
// to that array; a member's value is kept apart from the member list, so
// pointers to member values survive members being added.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace sl {

class JsonValue {
public:
  enum class Kind : std::uint8_t { Null, Bool, Int, UInt, Real, String, Array, Object };

  using Array = std::vector<JsonValue>;
  struct Member {
    Member(std::string n, JsonValue v);
    Member(const Member& other);
    Member(Member&&) noexcept = default;
    Member& operator=(const Member& other);
    Member& operator=(Member&&) noexcept = default;
    ~Member();

    std::string name;
    std::unique_ptr<JsonValue> value;  // never null
  };
  using Object = std::vector<Member>;

  JsonValue() = default;
  explicit JsonValue(bool b) : mData(b) {}
  explicit JsonValue(std::int64_t i) : mData(i) {}
  explicit JsonValue(std::uint64_t u) : mData(u) {}
  explicit JsonValue(double d) : mData(d) {}
  explicit JsonValue(std::string s) : mData(std::move(s)) {}
  explicit JsonValue(Array a) : mData(std::move(a)) {}
  explicit JsonValue(Object o) : mData(std::move(o)) {}
  // Not a boolean.
  JsonValue(const char*) = delete;

  static JsonValue emptyArray() { return JsonValue(Array{}); }
  static JsonValue emptyObject() { return JsonValue(Object{}); }

  Kind kind() const { return static_cast<Kind>(mData.index()); }
  bool isInteger() const { return kind() == Kind::Int || kind() == Kind::UInt; }
  bool isNumber() const { return isInteger() || kind() == Kind::Real; }

  bool asBool() const;
  // The 64 bits of either integer kind.
  std::uint64_t integerBits() const;
  // An integer of either kind or a real, as double.
  double asDouble() const;
  // The reads of every stored record go through these three: inline, with
  // the throw out of line.
  const std::string& asString() const
  {
    if (const std::string* s = std::get_if<std::string>(&mData)) return *s;
    throwWrongKind(Kind::String);
  }
  const Array& asArray() const
  {
    if (const Array* a = std::get_if<Array>(&mData)) return *a;
    throwWrongKind(Kind::Array);
  }
  Array& asArray()
  {
    if (Array* a = std::get_if<Array>(&mData)) return *a;
    throwWrongKind(Kind::Array);
  }
  const Object& asObject() const;
  Object& asObject();

  // The value of the first member of that name, or null when there is none;
  // throws sl::JsonTypeError when this is no object.
  const JsonValue* find(const std::string& name) const;
  // Appends a member and returns its value.
  JsonValue& append(std::string name, JsonValue value);

  // The raw alternatives, for the writer.
  std::int64_t intValue() const { return std::get<std::int64_t>(mData); }
  std::uint64_t uintValue() const { return std::get<std::uint64_t>(mData); }
  double realValue() const { return std::get<double>(mData); }

private:
  // Throws sl::JsonTypeError for a node that is not of the wanted kind.
  [[noreturn]] void throwWrongKind(Kind wanted) const;

  // Alternatives in the order of Kind.
  std::variant<std::monostate, bool, std::int64_t, std::uint64_t, double, std::string, Array, Object> mData;
};

// Names of the kinds for error texts: "null", "boolean", "integer", ...
const char* jsonKindName(JsonValue::Kind kind);

}  // namespace sl
