#include "startup/StartupModel.h"

#include "StringUtils.h"
#include "command_line/commandLineInterface.h"
#include "startup/IStartupTemplate.h"
#include "startup/ProductInfo.h"
#include "startup/StartupStrategies.h"
#include "startup/TiremStartModeConfig.h"

namespace application::controller {

StartupModel::StartupModel(const std::string& commandLine, norvale::TiremStartMode startMode)
    : mStartMode(startMode)
{
  init(commandLine, startMode);
}

StartupModel::~StartupModel()
{
  disconnect_all();
}

void StartupModel::init(const std::string& commandLine, norvale::TiremStartMode startMode)
{
  mCommandLine =
      std::make_unique<hx::commandLineInterface>(getDefaultCommandLine(commandLine.c_str()), nullptr, true);
  mStartMode = startMode;
}

std::string StartupModel::getDefaultCommandLine(const char* text)
{
  const std::string trimmed = text ? std::str_trim(text, ' ') : std::string();
  return trimmed.empty() ? std::string(cDefaultCommandLine) : trimmed;
}

void StartupModel::lazyInit()
{
  if (mConfig) return;
  SmartPtr<tirem::TiremStartModeConfig> config(new tirem::TiremStartModeConfig());
  config->init(*mCommandLine, mStartMode);
  mConfig = config;
  mChanged();

  const tirem::ProductInfo product(*mConfig);
  mApplicationName = product.mApplicationName;
  mOs = product.mOs;
  mFlavour = product.mFlavour;
  mDemand = product.mDemand;
  mUpdateInfo = product.mUpdateInfo;
  mChanged();

  mStartupTemplate = createStartupTemplate(mConfig->mStartMode);
}

bool StartupModel::runAs(unsigned int mask) const
{
  const_cast<StartupModel*>(this)->lazyInit();
  return (static_cast<unsigned int>(mConfig->mStartMode) & mask) != 0;
}

SmartPtr<tirem::TiremStartModeConfig> StartupModel::config()
{
  lazyInit();
  return mConfig;
}

SmartPtr<IStartupTemplate> StartupModel::startupTemplate()
{
  lazyInit();
  return mStartupTemplate;
}

}  // namespace application::controller
