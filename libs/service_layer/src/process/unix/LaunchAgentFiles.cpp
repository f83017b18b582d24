#include "process/unix/LaunchAgentFiles.h"

#include <QtCore/QByteArray>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSaveFile>
#include <QtCore/QString>

#include <plist/plist.h>

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>

namespace service::unix_layer {

namespace {

constexpr const char* cAgentSuffix = ".plist";
constexpr const char* cEntrySuffix = ".desktop";

QString fromUtf8(const std::string& text)
{
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string autostartFolder()
{
  const char* config = std::getenv("XDG_CONFIG_HOME");
  // A relative value is invalid by the base-directory rules and is ignored.
  const std::string base = config && config[0] == '/' ? std::string(config)
                                                      : QDir::homePath().toStdString() + "/.config";
  return base + "/autostart";
}

// Writes the bytes in one piece: a temporary file beside the target,
// renamed over it once complete.
bool writeWhole(const std::string& path, const std::string& bytes)
{
  const QFileInfo info(fromUtf8(path));
  if (!QDir().mkpath(info.absolutePath())) return false;
  QSaveFile file(info.absoluteFilePath());
  if (!file.open(QIODevice::WriteOnly)) return false;
  if (file.write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size())) {
    file.cancelWriting();
    return false;
  }
  return file.commit();
}

bool readWhole(const std::string& path, std::string* bytes)
{
  QFile file(fromUtf8(path));
  if (!file.open(QIODevice::ReadOnly)) return false;
  const QByteArray read = file.readAll();
  bytes->assign(read.constData(), static_cast<std::size_t>(read.size()));
  return true;
}

std::string desktopEntry(const std::string& program)
{
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=norvale\n"
         "Comment=Starts norvale at log-in\n"
         "Exec=" +
         LaunchAgentFiles::execValue(program) +
         "\n"
         "Terminal=false\n"
         "NoDisplay=true\n"
         "X-GNOME-Autostart-enabled=true\n";
}

}  // namespace

std::string LaunchAgentFiles::desktopEntryPath(const std::string& agentFile)
{
  std::string name = QFileInfo(fromUtf8(agentFile)).fileName().toStdString();
  const std::string suffix = cAgentSuffix;
  if (name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
    name.resize(name.size() - suffix.size());
  return autostartFolder() + "/" + name + cEntrySuffix;
}

std::string LaunchAgentFiles::execValue(const std::string& program)
{
  // First the quoting of the Exec key: inside double quotes '"', '`', '$'
  // and '\' take a backslash.
  std::string quoted = "\"";
  for (const char c : program) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    quoted += c;
  }
  quoted += '"';
  // Then the escapes of a string value, which a reader undoes first, and
  // the field-code escape of '%'.
  std::string value;
  for (const char c : quoted) {
    switch (c) {
    case '\\': value += "\\\\"; break;
    case '\n': value += "\\n"; break;
    case '\t': value += "\\t"; break;
    case '\r': value += "\\r"; break;
    case '%': value += "%%"; break;
    default: value += c;
    }
  }
  return value;
}

std::string LaunchAgentFiles::configuredAgent(const std::string& templateBytes, const std::string& program)
{
  if (templateBytes.size() > std::numeric_limits<std::uint32_t>::max()) return templateBytes;
  plist_t root = nullptr;
  plist_from_memory(templateBytes.data(), static_cast<std::uint32_t>(templateBytes.size()), &root);
  const std::unique_ptr<void, void (*)(plist_t)> owner(root, [](plist_t node) {
    if (node) plist_free(node);
  });
  if (!root || plist_get_node_type(root) != PLIST_DICT) return templateBytes;
  plist_t arguments = plist_dict_get_item(root, "ProgramArguments");
  if (!arguments || plist_get_node_type(arguments) != PLIST_ARRAY) return templateBytes;
  plist_t first = plist_array_get_item(arguments, 0);
  if (!first || plist_get_node_type(first) != PLIST_STRING) return templateBytes;
  plist_set_string_val(first, program.c_str());
  char* xml = nullptr;
  std::uint32_t length = 0;
  plist_to_xml(root, &xml, &length);
  if (!xml) return templateBytes;
  std::string result(xml, length);
  plist_to_xml_free(xml);
  return result;
}

void LaunchAgentFiles::install(const std::string& templateFile, const std::string& agentFile,
                               const std::string& program)
{
  // The three steps of the install (folder, copy, program path) run in
  // that order whatever the previous gave; the copy and the path setting
  // meet in one write, so the agent never holds the template's program.
  QDir().mkpath(QFileInfo(fromUtf8(agentFile)).absolutePath());
  std::string bytes;
  if (!readWhole(templateFile, &bytes)) return;
  if (!writeWhole(agentFile, configuredAgent(bytes, program))) return;
  writeWhole(desktopEntryPath(agentFile), desktopEntry(program));
}

void LaunchAgentFiles::remove(const std::string& agentFile)
{
  QFile::remove(fromUtf8(agentFile));
  QFile::remove(fromUtf8(desktopEntryPath(agentFile)));
}

hx::platform::Replaceable<LaunchAgentFiles>& launchAgentFiles()
{
  static hx::platform::Replaceable<LaunchAgentFiles> slot;
  return slot;
}

}  // namespace service::unix_layer
