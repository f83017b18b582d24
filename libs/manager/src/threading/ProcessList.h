#pragma once
// The processes of the machine, from the kernel's process table (/proc).
//
// Each list function takes the list to fill and a process id filter (-1:
// every process, any other value: only that id) and adds entries to what the
// list holds; an id already there is not added again. Entries carry the
// process id, the parent's id and the short command name (at most 15
// characters) as file name; the title is empty and the window count 1.
// Processes come and go while a list is read. No locks; any thread.
#include "ErrorID.h"
#include "threading/ProcessInfo.h"

#include <deque>
#include <string>
#include <utility>
#include <vector>

namespace hx::threading {

// Every process (or the one of the filter). Always true; the list gains
// nothing when the table cannot be read.
bool GetProcessList(ProcessList& list, long processId);
// The processes of the current user, with the command name also as the
// application name (ASCII only, else empty); "UnknownFilename" as file name
// when a process has gone before its name could be read.
void GetProcessListOfCurrentUser(ProcessList& list, long processId);
// At most 1024 processes, id 0 left out.
void GetProcessListAlternative(ProcessList& list, long processId);

// The short command name of the process. NoError; for an id without a
// process sl_GeneralException with the text unchanged and the error line
// "Error getting command for PID <id>".
ErrorID GetProcessCommand(long processId, std::string& command);
// Processes are not looked up by name here: always -1.
long processID(const std::string& name, int session);
// No module lists here: adds nothing, 0.
int GetModuleList(std::vector<std::string>& list, long processId);

using ProcessRelations = std::deque<std::pair<long, std::string>>;
// Appends (id, command name) of every process whose parent is `processId`,
// in ascending id order, each followed by its own children, depth first.
void getChildren(ProcessRelations& out, long processId);
// Appends (id, command name) of the process itself, then of its parent, and
// so on up the chain as far as the processes are listed; nothing for -1 or
// an id without a process.
void getParents(ProcessRelations& out, long processId);

}  // namespace hx::threading
