#pragma once
// File permissions do not bind root. A test of what a refused permission
// does runs its check through asUnprivileged: in the test itself for an
// ordinary user, and for root in a child process that has given up root for
// an unprivileged user (uid and gid 65534) first. The files the check reads
// must lie in folders that user may enter.

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <vector>

// True when the check held; false when it failed or root could not be given up.
inline bool asUnprivileged(const std::function<bool()>& check) {
  if (geteuid() != 0) return check();
  const pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    constexpr uid_t kNobody = 65534;
    if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(2);
    _exit(check() ? 0 : 1);
  }
  int status = 0;
  return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Runs check in a child process as user `uid` of primary group `gid` with
// the supplementary `groups` (root only: the caller skips otherwise). True
// when the check held.
inline bool asUser(uid_t uid, gid_t gid, const std::vector<gid_t>& groups,
                   const std::function<bool()>& check) {
  if (geteuid() != 0) return false;
  const pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    if (setgroups(groups.size(), groups.data()) != 0 || setgid(gid) != 0 || setuid(uid) != 0) _exit(2);
    _exit(check() ? 0 : 1);
  }
  int status = 0;
  return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
