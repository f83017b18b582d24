#include "domainmodel/company/CompanyAccountSettings.h"

#include "domainmodel/ServerKeys.h"
#include "domainmodel/company/ToolConfig.h"
#include "presentation/AsJsonString.h"
#include "presentation/JsonMessage.h"

#include <exception>

namespace application::dm {

const char* const cKeyTaxameter = "ShowTaxameter";
const char* const cKeyGenerateReport = "GenerateReport";
const char* const cAskForSupportPermissionByGuest = "AskForSupportPermissionByGuest";
const char* const cUseSessionPassword = "UseSessionPassword";

CompanyAccountSettings::~CompanyAccountSettings()
{
  disconnect_all();
}

void CompanyAccountSettings::onShutdownBegin()
{
  disconnect_all();
  ServerDO::onShutdownBegin();
}

bool CompanyAccountSettings::flag(const char* key, bool fallback) const
{
  bool value = fallback;
  getAsValue(value, key);
  return value;
}

void CompanyAccountSettings::flag(const char* key, bool value)
{
  setPersistantKey(key, sl::asJsonString(value));
}

void CompanyAccountSettings::showTaxameter()
{
  flag(cKeyTaxameter, true);
}

void CompanyAccountSettings::hideTaxameter()
{
  flag(cKeyTaxameter, false);
}

bool CompanyAccountSettings::shouldTaxameterBeShown() const
{
  return flag(cKeyTaxameter, true);
}

void CompanyAccountSettings::generateReport()
{
  flag(cKeyGenerateReport, true);
}

void CompanyAccountSettings::dontGenerateReport()
{
  flag(cKeyGenerateReport, false);
}

bool CompanyAccountSettings::hasToGeneratedReport() const
{
  return flag(cKeyGenerateReport, true);
}

void CompanyAccountSettings::askForSupportPermissionByGuest(bool ask)
{
  flag(cAskForSupportPermissionByGuest, ask);
}

bool CompanyAccountSettings::askForSupportPermissionByGuest() const
{
  return flag(cAskForSupportPermissionByGuest, true);
}

void CompanyAccountSettings::useSessionPassword(bool use)
{
  flag(cUseSessionPassword, use);
}

bool CompanyAccountSettings::useSessionPassword() const
{
  return flag(cUseSessionPassword, false);
}

std::string CompanyAccountSettings::toolKey(const std::string& tool)
{
  return ServerKeys::createKey(cToolConfigKey, tool);
}

void CompanyAccountSettings::toolConfiguration(const std::string& tool, const SmartPtr<ToolConfig>& config)
{
  if (!config) return;
  setPersistantKey(toolKey(tool), sl::asJsonString(config));
}

SmartPtr<ToolConfig> CompanyAccountSettings::toolConfiguration(const std::string& tool) const
{
  // An absent key reads as the empty text, which is no record either.
  const std::string text = get(toolKey(tool));
  if (text.empty()) return SmartPtr<ToolConfig>();
  // Another client may have written anything under the key: a value that
  // does not read as a whole record is no record.
  SmartPtr<ToolConfig> config(new ToolConfig());
  try {
    sl::JsonMessage message;
    message.reset(text);
    config->deserialize(message);
  } catch (const std::exception&) {
    return SmartPtr<ToolConfig>();
  }
  return config;
}

}  // namespace application::dm
