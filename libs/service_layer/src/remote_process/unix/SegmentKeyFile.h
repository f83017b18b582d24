#pragma once
// Makes the key file of a System V segment, so that its key names no other
// segment. The key is ftok() of the file, which keeps only 16 bits of the
// file's inode: on a busy machine a fresh key file can share its key with a
// segment that a killed process left behind (nobody attached) or with a
// live segment of another program or user. Attaching to either would let
// the notifiers of one user's processes end up on two different segments.
//
// claimKeyFile only acts when it makes the file itself: a file that already
// exists belongs to a running set of processes, which share whatever its
// key names. For a fresh file whose key is taken:
//   - a left-over segment of the counter's size and this user, with no
//     process attached, is removed;
//   - anything else is left alone, and the file is replaced by a fresh one
//     (another inode, so another key), a few times at most.
// Any thread; no lock. Errors are logged, never thrown: the caller's own
// attach or create then decides.
#include <sys/types.h>

#include <cstddef>
#include <string>

namespace service::unix {

// The key of a file as the shared-memory class derives it.
using KeyOfFile = key_t (*)(const char* path);
key_t segmentKeyOf(const char* path);

inline constexpr int cKeyFileAttempts = 8;

// Returns whether the file exists when it returns.
bool claimKeyFile(const std::string& path, std::size_t segmentSize, KeyOfFile keyOf = &segmentKeyOf);

}  // namespace service::unix
