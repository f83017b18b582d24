#include "presentation/JsonValue.h"

#include "presentation/JsonError.h"

namespace sl {
namespace {

[[noreturn]] void wrongKind(JsonValue::Kind wanted, JsonValue::Kind found)
{
  throw JsonTypeError(std::string("JSON ") + jsonKindName(found) + " where " + jsonKindName(wanted) + " was expected");
}

}  // namespace

JsonValue::Member::Member(std::string n, JsonValue v)
    : name(std::move(n)), value(std::make_unique<JsonValue>(std::move(v)))
{
}

JsonValue::Member::Member(const Member& other)
    : name(other.name), value(std::make_unique<JsonValue>(*other.value))
{
}

JsonValue::Member& JsonValue::Member::operator=(const Member& other)
{
  if (this != &other) {
    name = other.name;
    value = std::make_unique<JsonValue>(*other.value);
  }
  return *this;
}

JsonValue::Member::~Member() = default;

bool JsonValue::asBool() const
{
  if (kind() != Kind::Bool) wrongKind(Kind::Bool, kind());
  return std::get<bool>(mData);
}

std::uint64_t JsonValue::integerBits() const
{
  if (kind() == Kind::Int) return static_cast<std::uint64_t>(intValue());
  if (kind() == Kind::UInt) return uintValue();
  wrongKind(Kind::Int, kind());
}

double JsonValue::asDouble() const
{
  switch (kind()) {
  case Kind::Int:
    return static_cast<double>(intValue());
  case Kind::UInt:
    return static_cast<double>(uintValue());
  case Kind::Real:
    return realValue();
  default:
    wrongKind(Kind::Real, kind());
  }
}

void JsonValue::throwWrongKind(Kind wanted) const { wrongKind(wanted, kind()); }

const JsonValue::Object& JsonValue::asObject() const
{
  if (kind() != Kind::Object) wrongKind(Kind::Object, kind());
  return std::get<Object>(mData);
}

JsonValue::Object& JsonValue::asObject()
{
  if (kind() != Kind::Object) wrongKind(Kind::Object, kind());
  return std::get<Object>(mData);
}

const JsonValue* JsonValue::find(const std::string& name) const
{
  for (const Member& m : asObject())
    if (m.name == name) return m.value.get();
  return nullptr;
}

JsonValue& JsonValue::append(std::string name, JsonValue value)
{
  Object& members = asObject();
  members.emplace_back(std::move(name), std::move(value));
  return *members.back().value;
}

const char* jsonKindName(JsonValue::Kind kind)
{
  switch (kind) {
  case JsonValue::Kind::Null:
    return "null";
  case JsonValue::Kind::Bool:
    return "boolean";
  case JsonValue::Kind::Int:
  case JsonValue::Kind::UInt:
    return "integer";
  case JsonValue::Kind::Real:
    return "real";
  case JsonValue::Kind::String:
    return "string";
  case JsonValue::Kind::Array:
    return "array";
  case JsonValue::Kind::Object:
    return "object";
  }
  return "unknown";
}

}  // namespace sl
