// ps_test_instance: a small program of the service layer's tests and
// benchmarks that stands in for the program's remote-process start mode
// until that start mode exists. It takes the options the starter writes,
//
//   ps_test_instance [--StartMode AsPsExec] [--finish MODE] [-w FOLDER]
//                    --uid UID [--companyId ID] [--custom XML]
//                    [--limit N] COMMAND [ARGUMENTS...]
//
// runs COMMAND with its arguments under QProcess, serves it as the remote
// process object on a real IPC server (publishing off), keeps the server's
// session token under the uid in the user's own settings, writes its record
// (announced through the change counter) once the server listens, and
// prints "listening <url>". It ends as the finish mode says (ByRequest: a
// terminate or kill request and the command's end; IfCmdFinishes: the
// command's end; IfParentFinishes: its parent's end, which kills the
// command; both for IfParentAndCmdFinishes), removes its record and token
// and prints "finished". Everything it prints goes to standard output.
//
//   ps_test_instance --bump N
//
// only increments the change counter N times and prints "bumped".
#include "TextConversion.h"
#include "delegate/SmartPtr.h"
#include "middleware/ipc/IPC_ServerService.h"
#include "presentation/SerializationContext.h"
#include "private/TiremCoreApplication.h"
#include "remote_process/PsAccessToken.h"
#include "remote_process/PsInfo.h"
#include "remote_process/PsInfoNotifier.h"
#include "remote_process/QProcessRMI.h"
#include "StringUtils.h"
#include "io/Path.h"
// Qt last: its keyword macros would rename the signals' emit.
#include "io/SettingsPersister.h"

#include <QtCore/QProcess>
#include <QtCore/QTimer>

#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

namespace {

struct Options {
  service::PsFinishMode finish = service::ByRequest;
  std::string folder;
  std::string uid;
  std::string companyId;
  service::PsInfo::Custom custom;
  std::uint32_t limit = service::QProcessRMI::cDefaultOutputLimit;
  std::string command;
  std::vector<std::string> arguments;
};

void say(const std::string& line)
{
  std::cout << line << std::endl;
}

bool parse(int argc, char** argv, Options& options)
{
  int i = 1;
  for (; i < argc; ++i) {
    const std::string word = argv[i];
    const bool hasValue = i + 1 < argc;
    if (word == "--StartMode" && hasValue) {
      ++i;
    } else if (word == "--finish" && hasValue) {
      options.finish = hx::fromString<service::PsFinishMode>(argv[++i], service::ByRequest, service::ByRequest);
    } else if (word == "-w" && hasValue) {
      options.folder = argv[++i];
    } else if (word == "--uid" && hasValue) {
      options.uid = argv[++i];
    } else if (word == "--companyId" && hasValue) {
      options.companyId = argv[++i];
    } else if (word == "--custom" && hasValue) {
      std::string xml;
      std::makeStringFromXMLConformToNormal(xml, argv[++i]);
      try {
        sl::asNative(options.custom, xml.c_str(), nullptr, 0, {});
      } catch (...) {
        say("custom-unreadable");
      }
    } else if (word == "--limit" && hasValue) {
      options.limit = static_cast<std::uint32_t>(std::stoul(argv[++i]));
    } else {
      break;
    }
  }
  if (i >= argc || options.uid.empty()) return false;
  options.command = argv[i++];
  for (; i < argc; ++i) options.arguments.push_back(argv[i]);
  return true;
}

}  // namespace

int main(int argc, char** argv)
{
  if (argc == 3 && std::string(argv[1]) == "--bump") {
    hx::TiremCoreApplication app("norvale client");
    hx::time::LayerTimer::GetDynamicSingletonPtr(16u);
    const boost::shared_ptr<service::PsInfoNotifier> notifier = service::PsInfoNotifier::createNotifier();
    for (int i = std::stoi(argv[2]); i > 0; --i) notifier->notifySessionWide();
    say(notifier->isShared() ? "bumped shared" : "bumped alone");
    return 0;
  }
  Options options;
  if (!parse(argc, argv, options)) {
    say("usage");
    return 2;
  }
  hx::TiremCoreApplication app("norvale client");
  hx::time::LayerTimer::GetDynamicSingletonPtr(16u);
  for (const service::PsInfo::Custom::value_type& pair : options.custom) say("custom " + pair.first + "=" + pair.second);
  if (!options.companyId.empty()) say("company " + options.companyId);

  const pid_t parent = ::getppid();
  const boost::shared_ptr<SettingsPersister> records = SettingsPersister::createAllUserSettings("tirem");
  const boost::shared_ptr<service::PsInfoNotifier> notifier = service::PsInfoNotifier::createNotifier();
  SmartPtr<service::IPC_ServerService> server(new service::IPC_ServerService);
  server->onCreationDone();
  server->listen([] { return std::string("ps_test_instance"); }, false);

  auto process = boost::shared_ptr<QProcess>(new QProcess);
  if (!options.folder.empty()) process->setWorkingDirectory(QString::fromStdString(options.folder));
  service::PsInfo info = service::PsInfo::create(options.uid, ::getpid(), options.command,
                                                 hx::io::getProcessPathWithName(), sl::Url(), options.finish,
                                                 options.companyId, options.custom);
  auto object = std::make_unique<service::QProcessRMI>(server, process, info, options.limit);

  bool finishRequested = false;
  if (options.finish == service::ByRequest) object->mFinishRequest = [&finishRequested] { finishRequested = true; };
  QStringList arguments;
  for (const std::string& word : options.arguments) arguments << QString::fromStdString(word);
  process->start(QString::fromStdString(options.command), arguments);
  process->waitForStarted(30000);

  bool written = false;
  QTimer check;
  QObject::connect(&check, &QTimer::timeout, [&] {
    if (!written && server->isListening()) {
      written = true;
      info.mLocalUrl = server->listenAddr();
      service::PsAccessToken::write(options.uid, server->listenToken());
      info.writeAndNotify(records, notifier);
      say("listening " + info.mLocalUrl.toString());
    }
    const bool commandEnded = process->state() == QProcess::NotRunning;
    const bool parentEnded = ::getppid() != parent;
    if (parentEnded && !commandEnded &&
        (options.finish == service::IfParentFinishes || options.finish == service::IfParentAndCmdFinishes))
      process->kill();
    bool done = false;
    switch (options.finish) {
      case service::ByRequest: done = finishRequested && commandEnded; break;
      case service::IfCmdFinishes: done = commandEnded; break;
      case service::IfParentFinishes: done = parentEnded; break;
      case service::IfParentAndCmdFinishes: done = parentEnded && commandEnded; break;
    }
    if (done && written) app.exit(hx::NoError);
  });
  check.start(10);
  app.exec();
  check.stop();

  info.removeAndNotify(records, notifier);
  service::PsAccessToken::remove(options.uid);
  process.reset();
  object.reset();
  server->onShutdownBegin();
  server.reset();
  say("finished");
  return 0;
}
