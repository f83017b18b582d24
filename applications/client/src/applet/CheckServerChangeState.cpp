#include "applet/CheckServerChangeState.h"

#pragma push_macro("emit")
#undef emit
#include "ProductEnums.h"
#include "command_line/OptionQueries.h"
#include "command_line/commandLineInterface.h"
#include "delegate/ReceiverWatch.h"
#include "domainmodel/Configuration.h"
#include "presentation/applet/AppEvent.h"
#include "presentation/applet/AppStateMachine.h"
#include "service/DO_Repository.h"
#pragma pop_macro("emit")

#include "UiTools/WebAddresses.h"
#include "presentation/UI/NRVbasicDialog.h"

#include <memory>

CheckServerChangeState* CheckServerChangeState::createAndAddTo(application::AppStateMachine& machine,
                                                               application::service::DO_Repository& repository,
                                                               hx::commandLineInterface* commandLine)
{
  return new CheckServerChangeState(machine, repository, commandLine);
}

CheckServerChangeState::CheckServerChangeState(application::AppStateMachine& machine,
                                               application::service::DO_Repository& repository,
                                               hx::commandLineInterface* commandLine)
    : application::AppState("CheckServerChangeState", machine, repository), mCommandLine(commandLine)
{
}

CheckServerChangeState::~CheckServerChangeState() { disconnect_all(); }

void CheckServerChangeState::onEntry(QEvent* event)
{
  application::AppState::onEntry(event);
  const std::string option =
      mCommandLine ? hx::getFirstOptionString(*mCommandLine, norvale::GATEWAY_SERVER, "") : std::string();
  application::dm::Url_w_SSH_Auth address(tools::getGatewayAdress(option));
  const SmartPtr<application::dm::Configuration> configuration = config();
  if (!configuration) {
    sendDoneEvent();
    return;
  }
  if (configuration->wouldSwitchToBrevantaServer(address) || configuration->wouldSwitchFromBrevantaServer(address) ||
      configuration->wouldSwitchToCustomerServer(address) || configuration->wouldSwitchFromCustomerServer(address)) {
    askUserHowToProceed(address);
    return;
  }
  configuration->selectWorkingServer(address);
  sendDoneEvent();
}

void CheckServerChangeState::onExit(QEvent* event)
{
  disconnect_all();
  application::AppState::onExit(event);
}

void CheckServerChangeState::askUserHowToProceed(application::dm::Url_w_SSH_Auth& address)
{
  // Each answer holds a watch of this state: once the state is left (or
  // gone) the answer does nothing.
  const auto watch = std::make_shared<hx::delegate::comfort::ReceiverWatch>(this, this);
  CheckServerChangeState* self = this;
  const application::dm::Url_w_SSH_Auth chosen = address;
  const QString text =
      QString::fromUtf8("Der Aufruf dieses Moduls stellt den Verbindungsserver von '%1' zu '%2' um.<br>Sie haben die "
                        "Möglichkeit den neuen Server zu übernehmen, den derzeitigen Server beizubehalten oder den "
                        "aktuellen Start ohne Änderungen abzubrechen.")
          .arg(QString::fromLatin1(currentServer().getServer().c_str()),
               QString::fromLatin1(chosen.getServer().c_str()));
  NRVbasicDialog::threeButton(
      nullptr, NRVbasicDialog::LabelInfo, QString::fromUtf8("Verbindungsserver wird geändert"), text,
      QString::fromUtf8("Übernehmen"), QString::fromUtf8("Beibehalten"), QString::fromUtf8("Abbrechen"),
      [watch, self, chosen] {
        if (watch->isLive()) self->onOverwrite(chosen);
      },
      [watch, self] {
        if (watch->isLive()) self->onKeepOldServer();
      },
      [watch, self] {
        if (watch->isLive()) self->sendQuitEvent();
      });
}

void CheckServerChangeState::onOverwrite(const application::dm::Url_w_SSH_Auth& address)
{
  if (const SmartPtr<application::dm::Configuration> configuration = config()) configuration->setServerAddress(address);
  sendDoneEvent();
}

void CheckServerChangeState::onKeepOldServer() { sendDoneEvent(); }

void CheckServerChangeState::sendDoneEvent() { post2EventBus(application::AppEvent<application::DONE_EVENT>::create()); }

void CheckServerChangeState::sendQuitEvent() { post2EventBus(application::AppEvent<application::QUIT_EVENT>::create()); }

SmartPtr<application::dm::Configuration> CheckServerChangeState::config() const
{
  return objects()->instance<application::dm::Configuration>();
}

application::dm::Url_w_SSH_Auth CheckServerChangeState::currentServer() const
{
  const SmartPtr<application::dm::Configuration> configuration = config();
  return configuration ? configuration->getServerAddress() : application::dm::Url_w_SSH_Auth();
}
