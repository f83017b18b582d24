#pragma once
// A process's model as the configuration needs it: the main thread's queue,
// an isolated repository facade with the product role and the configuration
// registered, the application's names and a command line. The configuration
// made here counts its change requests, so that tests see each one even
// where the deliveries fold together.
#include "command_line/commandLineInterface.h"
#include "domainmodel/impl/Configuration_w_Qt.h"
#include "domainmodel/product/ProductRole.h"
#include "io/SettingsPersister.h"
#include "service/DO_Repository.h"
#include "service/ServiceRepository.h"
#include "support/MainThreadQueue.h"

#include <QCoreApplication>
#include <QSettings>

#include <memory>
#include <string>
#include <vector>

namespace application::testing {

class CountingConfiguration : public dm::Configuration_w_Qt {
public:
  void notifyChange() override
  {
    ++requests;
    dm::Configuration_w_Qt::notifyChange();
  }
  int requests = 0;
};

// Counts the deliveries of a change signal.
struct ChangeCounter : hx::delegate::CallBack {
  int deliveries = 0;
  void changed() { ++deliveries; }
};

class ConfigurationWorld {
public:
  static constexpr const char* cOrganisation = "norvale Software (tirem)";
  static constexpr const char* cApplication = "tirem_client";

  // The names the application object gives; the files depend on them.
  static void useApplicationNames()
  {
    QCoreApplication::setOrganizationName(cOrganisation);
    QCoreApplication::setApplicationName(cApplication);
  }

  ConfigurationWorld()
  {
    useApplicationNames();
    facade.reset(service::DO_Repository::createIsolated_Repository(&services));
    facade->localRepo()->creator().registerType<dm::ProductRole>();
    facade->localRepo()->creator().registerType<CountingConfiguration>();
  }
  ~ConfigurationWorld()
  {
    if (config) {
      counter.disconnect_all();
      config->onShutdownBegin();
      config.reset();
    }
    facade.reset();
    main.drain();
  }

  void role(tirem::COMPONENT_ROLE role, norvale::UsageMode mode = norvale::UndefinedUsagemode)
  {
    const SmartPtr<dm::ProductRole> made = facade->createLocalSingleton<dm::ProductRole>(role, mode);
    facade->localRepo()->add(SmartPtr<dm::DomainObject>(made.get()));
  }

  // The words are the options after the program's name.
  CountingConfiguration& make(const std::vector<std::string>& words = {},
                              dm::StorageMode user = dm::STORAGE_IN_REGISTRY)
  {
    std::vector<std::string> all{"client"};
    all.insert(all.end(), words.begin(), words.end());
    commandLine.init(all);
    config = facade->createLocalSingleton<CountingConfiguration>(&commandLine, dm::UserStorage::create(user),
                                                                 dm::GlobalStorage::create(dm::NO_STORAGE));
    config->changeSignal().connect(&counter, &ChangeCounter::changed);
    settle();
    return *config;
  }
  // Runs what is queued and forgets the counts so far.
  void settle()
  {
    main.drain();
    counter.deliveries = 0;
    if (config) config->requests = 0;
  }

  // The files, as another process reads them.
  static std::string userFile()
  {
    useApplicationNames();
    return SettingsPersister::userSettingsInRegistryFile();
  }
  static std::string allUsersFile();
  static std::string allUsersSecretsFile();
  static std::string remoteHostFile();
  static std::string remoteHostSecretsFile();
  static bool fileHolds(const std::string& file, const std::string& key)
  {
    return QSettings(QString::fromStdString(file), QSettings::IniFormat).contains(QString::fromStdString(key));
  }
  static std::string fileValue(const std::string& file, const std::string& key)
  {
    return QSettings(QString::fromStdString(file), QSettings::IniFormat)
        .value(QString::fromStdString(key))
        .toString()
        .toStdString();
  }

  MainThreadQueue main;
  ::service::ServiceRepository services;
  std::unique_ptr<service::DO_Repository> facade;
  hx::commandLineInterface commandLine{std::vector<std::string>{"client"}};
  SmartPtr<CountingConfiguration> config;
  ChangeCounter counter;
};

}  // namespace application::testing
