#pragma once
// The debug folder of a recording lies at a predictable name in the
// temporary folder, which other local users can write to as well. It is
// (re)made only where that is safe: the parent and an existing folder of
// the name must be real folders (no symbolic links) of the calling user;
// an existing folder is emptied and removed through descriptors, never
// following a link, and the new one is made with mode 0700. Any thread.
#include <string>

namespace service::recording::unix {

// Makes `parent` (a folder of this user, created 0700 when missing) and,
// inside it, an empty folder `leaf` of mode 0700. False with a reason in
// `why` when anything is not as described; nothing outside folders of this
// user is touched then.
bool makeFreshOwnFolder(const std::string& parent, const std::string& leaf, std::string& why);

}  // namespace service::recording::unix
