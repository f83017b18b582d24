#include "process/Autostart.h"

#include "io/ModuleVersion.h"
#include "log/FullLog.h"
#include "log/LogLevels.h"
#include "process/unix/LaunchAgentFiles.h"
#include "service/ServiceRepository.h"
#include "startup/VersionInfo.h"
#include "transport/Url.h"
#include "update/UpdateService.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>

#include <vector>

namespace service {

namespace {

std::string launchAgentsFolder()
{
  return QDir::toNativeSeparators(QDir::homePath()).toStdString() + "/Library/LaunchAgents/";
}

std::string runningProgram()
{
  return QDir::toNativeSeparators(QCoreApplication::applicationFilePath()).toStdString();
}

}  // namespace

std::string Autostart::alwaysAgentFile()
{
  return launchAgentsFolder() + cAgentLabel + ".plist";
}

std::string Autostart::onceAgentFile()
{
  return launchAgentsFolder() + cAgentLabel + ".once.plist";
}

std::string Autostart::templateFile()
{
  return QCoreApplication::applicationDirPath().toStdString() + "/../Resources/" + cAgentLabel + ".plist";
}

void Autostart::enableAlways(ServiceRepository& registry, tirem::COMPONENT_ROLE role, const std::string& updateAddress)
{
  enable(alwaysAgentFile(), registry, role, updateAddress);
}

void Autostart::disableAlways()
{
  disable(alwaysAgentFile());
}

bool Autostart::isAlwaysEnabled()
{
  return isEnabled(alwaysAgentFile());
}

void Autostart::enableOnce(ServiceRepository& registry, tirem::COMPONENT_ROLE role, const std::string& updateAddress)
{
  enable(onceAgentFile(), registry, role, updateAddress);
}

void Autostart::disableOnce()
{
  disable(onceAgentFile());
}

bool Autostart::isOnceEnabled()
{
  return isEnabled(onceAgentFile());
}

void enable(const std::string& agentFile, ServiceRepository& registry, tirem::COMPONENT_ROLE role,
            const std::string& updateAddress)
{
  HX_LOG(hx::LogProfile) << "enableAutostart";
  const SmartPtr<UpdateService> updates = registry.instance<UpdateService>();
  tirem::VersionInfo own;
  own.initMin(hx::io::getModuleVersion(runningProgram()));
  std::vector<int> parts;
  own.copy(&parts);
  const std::string major = std::to_string(parts.at(0));
  configureAndCopyAutostartPlistFile(agentFile, std::string());
  if (!updates) return;
  // Highest first: every version of the running major version.
  const UpdateService::Range range(tirem::VersionInfo::createMinVersion(major + ".10000.0.0"),
                                   tirem::VersionInfo::createMinVersion(major + ".0.0.0"));
  updates->findApps(role, range, sl::Url(updateAddress),
                    [agentFile](hx::ErrorID error, const std::vector<IUpdateComponent::EntryPoint>& entries) {
                      enableWithFoundUpdates(error, entries, agentFile);
                    });
}

void enableWithFoundUpdates(hx::ErrorID, const std::vector<IUpdateComponent::EntryPoint>& entries,
                            const std::string& agentFile)
{
  const std::string program = entries.empty()
                                  ? runningProgram()
                                  : QDir::toNativeSeparators(QString::fromStdString(entries.front().mPath)).toStdString();
  HX_LOG(hx::LogProfile) << "enableAutostart, for '" << program << "'";
  if (isEnabled(agentFile)) configureAndCopyAutostartPlistFile(agentFile, program);
}

void configureAndCopyAutostartPlistFile(const std::string& target, const std::string& program)
{
  unix_layer::launchAgentFiles().get().install(Autostart::templateFile(), target,
                                               program.empty() ? runningProgram() : program);
}

void disable(const std::string& agentFile)
{
  HX_LOG(hx::LogProfile) << "disableAutostart";
  unix_layer::launchAgentFiles().get().remove(agentFile);
}

bool isEnabled(const std::string& agentFile)
{
  return QFileInfo::exists(QString::fromStdString(agentFile));
}

}  // namespace service
