#include "service/private/ComputerFactory.h"

#include "Crc32.h"
#include "RandomPattern.h"
#include "domainmodel/ComputerIdentity.h"
#include "domainmodel/Configuration.h"
#include "domainmodel/computer/Computer.h"
#include "domainmodel/product/ProductVersion.h"
#include "log/FullLog.h"
#include "os_abstraction/OS_AbstractionService.h"
#include "razad_rand.h"
#include "service/DO_Repository.h"
#include "service/ServiceRepository.h"

namespace application::service {

namespace {

using ComputerStep = void(const SmartPtr<dm::Computer>&);
using ErrorStep = void(hx::ErrorID);

SmartPtr<::service::OS_AbstractionService> osService(::service::ServiceRepository* services)
{
  if (!services) return SmartPtr<::service::OS_AbstractionService>();
  return services->instance<::service::OS_AbstractionService>();
}

}  // namespace

SmartPtr<ComputerFactory> ComputerFactory::create(DO_Repository* repository)
{
  return SmartPtr<ComputerFactory>(new ComputerFactory(repository));
}

ComputerFactory::ComputerFactory(DO_Repository* repository) : FactoryLifeCycle(repository) {}

ComputerFactory::~ComputerFactory() = default;

void ComputerFactory::createOrFindComputer(const Success& success, const Failure& failure,
                                           const SmartPtr<ComputerFactory>& self)
{
  if (!objects()) return refuse(failure, hx::sl_ObjectIsFinishing);
  begin(success, failure, SmartPtr<FactoryLifeCycle>(self));
  const SmartPtr<dm::Configuration> configuration = objects()->instance<dm::Configuration>();
  std::string name = configuration ? configuration->getComputerIdentity().name() : std::string();
  if (name.empty()) {
    if (const auto os = osService(services())) name = os->hostName();
  }
  std::string secret = configuration ? configuration->getComputerSecret() : std::string();
  if (secret.empty()) {
    secret = std::createUID(cSecretPattern);
    // Kept before the first attempt: a record created under it stays this
    // machine's even when the job ends before it reports.
    if (configuration) configuration->setComputerIdentity(dm::ComputerIdentity(name), secret);
  }
  findComputer(name, secret);
}

void ComputerFactory::findComputer(const std::string& name, const std::string& secret)
{
  objects()->findOnServer<dm::Computer>(dm::ComputerIdentity(name), secret,
                                        bindStep<ComputerStep>(&ComputerFactory::onComputerAllocated, name, secret),
                                        bindStep<ErrorStep>(&ComputerFactory::onOpenComputerFailed, name, secret, 0));
}

void ComputerFactory::onOpenComputerFailed(hx::ErrorID error, std::string name, std::string secret, int attempt)
{
  mLastError = error;
  switch (error) {
    case hx::sl_UnknownType:
    case hx::dl_WrongLockCode:
      return retryAproveComputerName(name, secret, attempt + 1);
    case hx::hx_DoesNotExists:
      return retryAproveComputerName(name, secret, attempt);
    default:
      return stop(error);
  }
}

void ComputerFactory::retryAproveComputerName(const std::string& name, const std::string& secret, int attempt)
{
  ServerDO_Repository* server = objects()->serverDO_Repo();
  if (!server) return stop(hx::sl_WrongState);
  if (mCreations >= cMaxNameAttempts) return stop(mLastError);
  ++mCreations;
  const std::string candidate = suggestName(name, attempt);
  const boost::function<void(const SmartPtr<dm::Computer>&)> configure = [](const SmartPtr<dm::Computer>& computer) {
    computer->set(dm::Computer::NoAutomaticUpdate);
  };
  server->createAs<dm::Computer>(dm::ComputerIdentity(candidate), secret, configure,
                                 bindStep<ComputerStep>(&ComputerFactory::onComputerAllocated, candidate, secret),
                                 bindStep<ErrorStep>(&ComputerFactory::onOpenComputerFailed, name, secret, attempt));
}

void ComputerFactory::onComputerAllocated(const SmartPtr<dm::Computer>& computer, std::string name,
                                          std::string secret)
{
  configureComputer(computer, name, secret);
}

void ComputerFactory::configureComputer(const SmartPtr<dm::Computer>& computer, const std::string& name,
                                        const std::string& secret)
{
  mComputer = computer;
  if (const SmartPtr<dm::Configuration> configuration = objects()->instance<dm::Configuration>())
    configuration->setComputerIdentity(dm::ComputerIdentity(name), secret);
  if (const SmartPtr<dm::ProductVersion> version = objects()->instanceOfProductVersion())
    mComputer->currentVersion(version->fullVersion().asString());
  notifySuccess();
}

void ComputerFactory::notifySuccess()
{
  const SmartPtr<dm::Computer> computer = std::move(mComputer);
  mComputer.reset();
  succeed(SmartPtr<dm::DomainObject>(computer));
}

void ComputerFactory::stop(hx::ErrorID error)
{
  mLastError = error;
  HX_LOG(hx::LogError) << "stop retryAproveComputerName due to: " << error;
  fail(error);
}

std::string ComputerFactory::suggestName(const std::string& name, int attempt)
{
  const std::string root = name.substr(0, name.find('#'));
  if (attempt <= 0) return root;
  const std::size_t digits = attempt + 1 < 10 ? static_cast<std::size_t>((attempt + 1) / 2) : 5;
  return root + "#" + std::createUniqueNumber(std::string(digits, '~'), computerSpecificRandGen());
}

hx::razad_rand& ComputerFactory::computerSpecificRandGen()
{
  if (!mRandGen) {
    const auto os = osService(services());
    const std::string mac = os ? os->macAddress() : std::string();
    hx::Crc32 crc;
    crc.crc32_update(mac.data(), mac.size());
    mRandGen = hx::razad_rand::createPtrWithSeed(crc.value());
  }
  return *mRandGen;
}

}  // namespace application::service
