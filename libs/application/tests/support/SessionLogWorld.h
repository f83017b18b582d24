#pragma once
// One session's log writer as the owning session sets it up: a log folder,
// the session and its owner, the inquiry chat and the session chat (real
// chat records), the log paths with the session folder made, and the
// writer made through its four setters and its creation hook. The caller
// runs the main-thread queue (drain) to let the chats' notifications in.
// Also a check of a written file with xmllint. Test thread only.
#include "domainmodel/log/ChatToFileService.h"
#include "domainmodel/log/LogPaths.h"
#include "support/SessionLogDoubles.h"

#include <boost/make_shared.hpp>

#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>

extern char** environ;

namespace application::testing {

struct SessionLogWorld {
  // The default start: 2026-05-07 07:03:04 UTC (09:03:04 in Central Europe).
  explicit SessionLogWorld(const std::string& logsFolder, std::int64_t createdUtc = 1778137384,
                           const std::string& sessionId = "12345678")
      : logs(logsFolder), session(new LogSession), owner(new LogOwner("Anna Älter", true)), inquiry(new RecordChat),
        sessionChat(new RecordChat)
  {
    session->created = dm::DateTime(createdUtc, 0);
    session->sessionId = sessionId;
    paths = boost::make_shared<dm::LogPaths>(logs, SmartPtr<dm::Session>(session.get()));
    paths->createLogDirectory();
  }
  ~SessionLogWorld()
  {
    if (writer) writer->onShutdownBegin();
  }

  // The writer over the inquiry chat and the session chat, or over another
  // session chat the caller gives (a real one, say).
  void createWriter(const SmartPtr<dm::Chat>& otherSessionChat = SmartPtr<dm::Chat>())
  {
    writer = SmartPtr<dm::ChatToFileService>(new dm::ChatToFileService);
    writer->set(paths);
    writer->set(dm::ChatToFileService::ChatPair(SmartPtr<dm::Chat>(inquiry.get()),
                                                otherSessionChat ? otherSessionChat
                                                                 : SmartPtr<dm::Chat>(sessionChat.get())));
    writer->set(SmartPtr<dm::Session>(session.get()));
    writer->set(SmartPtr<dm::OwnerOfInquiryDescription>(owner.get()));
    writer->onCreationDone();
  }

  std::string logFile() const { return paths->logFile().GetCanonicalPath(); }
  std::string indexFile() const { return paths->indexFile().GetCanonicalPath(); }

  std::string logs;
  SmartPtr<LogSession> session;
  SmartPtr<LogOwner> owner;
  SmartPtr<RecordChat> inquiry;
  SmartPtr<RecordChat> sessionChat;
  boost::shared_ptr<dm::LogPaths> paths;
  SmartPtr<dm::ChatToFileService> writer;
};

// xmllint's verdict on the file: true when it is well-formed XML.
inline bool wellFormed(const std::string& path)
{
  char tool[] = "xmllint";
  char flag[] = "--noout";
  std::string file = path;
  char* argv[] = {tool, flag, file.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int rc = ::posix_spawnp(&pid, tool, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return false;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace application::testing
