#include "domainmodel/user/ToolInstallTarget.h"

#include "ProductEnums.h"
#include "startup/ProductInfo.h"
#include "transport/Url.h"

#include <filesystem>
#include <system_error>

namespace application::dm {
namespace {

std::string replaceAll(std::string text, const std::string& from, const std::string& to)
{
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

}  // namespace

std::optional<std::string> ToolInstallTarget::resolve(const std::string& targetPath)
{
  namespace fs = std::filesystem;
  const std::string expanded = tirem::ProductInfo::expandTiremPath(
      replaceAll(targetPath, norvale::CurrentToolDirectory, norvale::ToolDirectory));
  const fs::path path(expanded);
  if (!path.is_absolute()) return std::nullopt;
  std::error_code error;
  const fs::path root = fs::weakly_canonical(fs::path(tirem::ProductInfo::getToolsRoot()), error);
  if (error) return std::nullopt;
  const fs::path target = fs::weakly_canonical(path, error);
  if (error) return std::nullopt;
  const fs::path inside = target.lexically_relative(root);
  if (inside.empty() || inside == "." || *inside.begin() == "..") return std::nullopt;
  return target.string();
}

bool ToolInstallTarget::isAllowedSource(const sl::Url& source)
{
  return source.getParseResult() == hx::NoError &&
         (source.getScheme() == sl::URL_SCHEME_HTTP || source.getScheme() == sl::URL_SCHEME_HTTPS) &&
         !source.getServer().empty();
}

}  // namespace application::dm
