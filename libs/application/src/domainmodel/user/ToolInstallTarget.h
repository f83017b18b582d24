#pragma once
// application::dm::ToolInstallTarget: where "installTool" may put a tool and
// from where it may fetch it. A peer names the target path and the source;
// without a check a supporter could have any file the user can write
// replaced by a download. So the target, after the product path variables
// are expanded ("%current_tool_directory%" standing for the tools root as
// "%tool_directory%" does) and the path is normalised with its symbolic
// links resolved, must lie below the tools root, and the source must be an
// http or https location. Plain functions; any thread.
#include <optional>
#include <string>

namespace sl {
class Url;
}

namespace application::dm {

class ToolInstallTarget {
public:
  // The normalised target, or nothing when it would lie outside the tools
  // root (or be the root itself, or be relative).
  static std::optional<std::string> resolve(const std::string& targetPath);
  static bool isAllowedSource(const sl::Url& source);
};

}  // namespace application::dm
