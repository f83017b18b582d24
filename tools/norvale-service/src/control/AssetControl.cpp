#include "control/AssetControl.h"

#include "control/CommandAnswer.h"

#include "StringPairs.h"
#include "files/FileServer.h"
#include "s3/S3Settings.h"
#include "s3/S3Storage.h"
#include "s3/SignFront.h"

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <boost/json/value.hpp>

#include <algorithm>
#include <array>
#include <fstream>
#include <sstream>

namespace nsvc::control {

namespace {
namespace json = boost::json;
using std::chrono::milliseconds;

constexpr std::array<CommandShape, 12> kAssetShapes{{
  {"files.set",
   {{{"path", FieldType::Text}, {"status", FieldType::Count}, {"location", FieldType::Text}, {"empty", FieldType::Flag},
     {"delayMs", FieldType::Count}, {"bytesPerSecond", FieldType::Count}, {"generatedBytes", FieldType::Count},
     {"signature", FieldType::Text}, {"signatureOf", FieldType::Text}}}},
  {"files.clear", {}},
  {"files.requests", {}},
  {"avatar.set", {{{"digest", FieldType::Text}, {"kind", FieldType::Text}, {"file", FieldType::Text}, {"delayMs", FieldType::Count}}}},
  {"s3.fault", {{{"kind", FieldType::Text}, {"delayMs", FieldType::Count}, {"count", FieldType::Count}}}},
  {"s3.requests", {}},
  {"s3.objects", {}},
  {"s3.seed",
   {{{"key", FieldType::Text}, {"file", FieldType::Text}, {"body", FieldType::Text}, {"acl", FieldType::Text}, {"contentType", FieldType::Text}}}},
  {"s3.presign",
   {{{"method", FieldType::Text}, {"key", FieldType::Text}, {"bucket", FieldType::Text}, {"acl", FieldType::Text}, {"aclStep", FieldType::Flag},
     {"expiresSeconds", FieldType::Count}}}},
  {"s3.signExpired", {{{"count", FieldType::Count}}}},
  {"s3.calls", {}},
  {"s3.clear", {}},
}};

std::optional<std::uint64_t> number(const json::object& command, std::string_view key)
{
  const auto* value = command.if_contains(key);
  if (!value)
    return std::nullopt;
  return value->is_uint64() ? value->as_uint64() : static_cast<std::uint64_t>(value->as_int64());
}

bool flag(const json::object& command, std::string_view key)
{
  const auto* value = command.if_contains(key);
  return value && value->as_bool();
}

milliseconds delayOf(const json::object& command)
{
  return milliseconds(static_cast<std::int64_t>(std::min<std::uint64_t>(number(command, "delayMs").value_or(0), 3'600'000)));
}

}  // namespace

std::optional<std::string> AssetControl::run(std::string_view line)
{
  const auto read = readShapedCommand(line, kAssetShapes);
  if (!read)
    return std::nullopt;
  if (read->refusal)
    return read->refusal;
  const auto& command = read->command;
  const std::string& name = read->name;
  if (name.starts_with("files.") || name.starts_with("avatar."))
    return files(name, command);
  return storage(name, command);
}

std::string AssetControl::files(const std::string& name, const json::object& command)
{
  if (!targets_.files)
    return failure("the service runs no HTTP listener");
  if (name == "files.clear") {
    targets_.files->clear();
    return success();
  }
  if (name == "files.requests") {
    json::array list;
    for (const auto& request : targets_.files->requests())
      list.push_back(json::object{{"method", request.method},
                                  {"target", request.target},
                                  {"userAgent", request.userAgent},
                                  {"secure", request.secure}});
    return success({{"requests", std::move(list)}});
  }
  if (name == "avatar.set") {
    static const std::pair<std::string_view, AvatarScript::Kind> kKinds[] = {
      {"picture", AvatarScript::Kind::Picture},   {"redirect", AvatarScript::Kind::Redirect},
      {"garbage", AvatarScript::Kind::Garbage},   {"notFound", AvatarScript::Kind::NotFound},
    };
    AvatarScript script;
    const std::string kind = command.contains("kind") ? textField(command, "kind") : "picture";
    const auto known = std::find_if(std::begin(kKinds), std::end(kKinds), [&](const auto& entry) { return entry.first == kind; });
    if (known == std::end(kKinds))
      return failure("avatar.set needs a known kind");
    script.kind = known->second;
    script.file = textField(command, "file");
    script.delay = delayOf(command);
    const std::string refused = targets_.files->setAvatar(textField(command, "digest"), std::move(script));
    return refused.empty() ? success() : failure(refused);
  }
  FileScript script;
  if (const auto status = number(command, "status")) {
    if (*status < 100 || *status > 599)
      return failure("a status is 100 to 599");
    script.status = static_cast<unsigned>(*status);
  }
  script.location = textField(command, "location");
  script.emptyBody = flag(command, "empty");
  script.delay = delayOf(command);
  script.bytesPerSecond = number(command, "bytesPerSecond").value_or(0);
  script.generatedBytes = number(command, "generatedBytes");
  const std::string signature = command.contains("signature") ? textField(command, "signature") : "normal";
  static const std::pair<std::string_view, FileScript::Signature> kSignatures[] = {
    {"normal", FileScript::Signature::Normal}, {"missing", FileScript::Signature::Missing},
    {"wrong", FileScript::Signature::Wrong},   {"other", FileScript::Signature::Other},
  };
  const auto known = std::find_if(std::begin(kSignatures), std::end(kSignatures),
                                  [&](const auto& entry) { return entry.first == signature; });
  if (known == std::end(kSignatures))
    return failure("files.set needs a known signature kind");
  script.signature = known->second;
  script.signatureOf = textField(command, "signatureOf");
  const std::string refused = targets_.files->set(textField(command, "path"), std::move(script));
  return refused.empty() ? success() : failure(refused);
}

std::string AssetControl::storage(const std::string& name, const json::object& command)
{
  if (name == "s3.calls" || name == "s3.signExpired") {
    if (!targets_.sign)
      return failure("the service runs no rpc listener");
    if (name == "s3.signExpired") {
      targets_.sign->orderExpired(number(command, "count").value_or(1));
      return success();
    }
    json::array list;
    for (const auto& call : targets_.sign->calls())
      list.push_back(json::object{{"connection", call.connection}, {"params", call.params}});
    return success({{"calls", std::move(list)}});
  }
  if (!targets_.storage)
    return failure("the service runs no S3 listener");
  auto& storage = *targets_.storage;
  if (name == "s3.clear") {
    storage.clearRecords();
    storage.clearFaults();
    if (targets_.sign)
      targets_.sign->clearCalls();
    return success();
  }
  if (name == "s3.fault") {
    static const std::pair<std::string_view, s3::S3Fault::Kind> kKinds[] = {
      {"denied", s3::S3Fault::Denied}, {"error", s3::S3Fault::Error}, {"slow", s3::S3Fault::Slow}};
    const std::string kind = textField(command, "kind");
    const auto known = std::find_if(std::begin(kKinds), std::end(kKinds), [&](const auto& entry) { return entry.first == kind; });
    if (known == std::end(kKinds))
      return failure("s3.fault needs a known kind");
    const auto count = number(command, "count").value_or(1);
    if (count == 0)
      return failure("count must be positive");
    storage.order({known->second, delayOf(command), static_cast<std::size_t>(count)});
    return success();
  }
  if (name == "s3.requests") {
    json::array list;
    for (const auto& record : storage.records()) {
      json::array headers;
      for (const auto& [field, value] : record.headers)
        headers.push_back(json::array{json::string(field), json::string(value)});
      list.push_back(json::object{{"method", record.method},
                                  {"path", record.path},
                                  {"query", record.query},
                                  {"headers", std::move(headers)},
                                  {"bodySize", record.bodySize},
                                  {"status", record.status}});
    }
    return success({{"requests", std::move(list)}});
  }
  if (name == "s3.objects") {
    json::array list;
    for (const auto& [key, object] : storage.objects())
      list.push_back(json::object{
        {"key", key}, {"size", object.bytes.size()}, {"acl", object.acl}, {"contentType", object.contentType}});
    return success({{"objects", std::move(list)}});
  }
  if (name == "s3.seed") {
    if (textField(command, "key").empty())
      return failure("s3.seed needs a key");
    s3::S3Object object;
    if (command.contains("file")) {
      const auto file = targets_.files ? targets_.files->resolve(textField(command, "file")) : std::nullopt;
      if (!file)
        return failure("no such file inside the fixture folder");
      std::ifstream in(*file, std::ios::binary);
      std::ostringstream bytes;
      bytes << in.rdbuf();
      if (!in)
        return failure("cannot read " + textField(command, "file"));
      object.bytes = bytes.str();
    } else {
      object.bytes = textField(command, "body");
    }
    object.acl = command.contains("acl") ? textField(command, "acl") : "public-read";
    object.contentType = command.contains("contentType") ? textField(command, "contentType") : "image/png";
    storage.put(textField(command, "key"), std::move(object));
    return success();
  }
  // s3.presign
  if (!targets_.sign || targets_.settings->secret.empty())
    return failure("nothing is signed without a secret");
  const std::string method = textField(command, "method");
  if (method.empty() || textField(command, "key").empty())
    return failure("s3.presign needs a method and a key");
  const auto expires = number(command, "expiresSeconds").value_or(static_cast<std::uint64_t>(targets_.settings->expires.count()));
  const std::string bucket = command.contains("bucket") ? textField(command, "bucket") : targets_.settings->bucket;
  const std::string url = targets_.sign->presignFor(method, bucket, textField(command, "key"), textField(command, "acl"),
                                                     flag(command, "aclStep"),
                                                     std::chrono::seconds(std::min<std::uint64_t>(expires, 604'800)));
  return success({{"url", url}});
}

}  // namespace nsvc::control
