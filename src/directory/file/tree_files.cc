#include "directory/file/tree_files.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>

namespace larkspur {

TreeOwner OwnerOf(const struct stat& st) {
  return TreeOwner{st.st_uid, st.st_gid, static_cast<mode_t>(st.st_mode & 07777)};
}

std::string ForeignFileProblem(const struct stat& st, const TreeOwner& owner) {
  if (S_ISLNK(st.st_mode)) return "it is a symbolic link";
  if (!S_ISREG(st.st_mode)) return "it is not a regular file";
  if (st.st_uid != owner.owner) return "it belongs to another user than the tree file";
  // Another name would let a write here change a file somewhere else.
  if (st.st_nlink != 1) return "it has other names (hard links)";
  return {};
}

bool CheckBesideTree(DiskInterface* disk, const std::string& path, const TreeOwner& owner,
                     bool* present, std::string* problem) {
  struct stat st;
  *present = false;
  if (disk->StatPath(path, false, &st) != 0) {
    if (errno == ENOENT) return true;
    *problem = std::string("it cannot be looked at: ") + std::strerror(errno);
    return false;
  }
  *present = true;
  *problem = ForeignFileProblem(st, owner);
  return problem->empty();
}

bool RemoveLeftover(DiskInterface* disk, const std::string& path, const TreeOwner& owner) {
  bool present = false;
  std::string problem;
  if (!CheckBesideTree(disk, path, owner, &present, &problem)) return false;
  return !present || disk->Unlink(path) == 0 || errno == ENOENT;
}

bool CreateBesideTree(DiskInterface* disk, const std::string& path, const TreeOwner& owner,
                      mode_t mode, bool removeLeftover, FileHandle* file, std::string* problem) {
  for (int attempt = 0;; ++attempt) {
    if (file->Open(disk, path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, mode & 0600)) break;
    if (errno != EEXIST || !removeLeftover || attempt == 1) {
      const int saved = errno;
      *problem = std::string("it cannot be made: ") + std::strerror(errno);
      errno = saved;
      return false;
    }
    // What a run that died left behind goes; anything else there was put by someone else.
    struct stat st;
    if (disk->StatPath(path, false, &st) != 0) {
      if (errno == ENOENT) continue;
      *problem = std::string("it cannot be looked at: ") + std::strerror(errno);
      return false;
    }
    *problem = ForeignFileProblem(st, owner);
    if (!problem->empty()) {
      errno = EEXIST;
      return false;
    }
    if (disk->Unlink(path) != 0 && errno != ENOENT) {
      *problem = std::string("a file left there cannot be removed: ") + std::strerror(errno);
      return false;
    }
  }
  // Made new, the file belongs to this run's user; it gets the tree's owner and group (which a
  // run as root can always give) before its permission bits, which a change of owner may clear.
  struct stat st;
  bool ok = file->Stat(&st);
  if (ok && (st.st_uid != owner.owner || st.st_gid != owner.group)) {
    ok = disk->ChangeOwner(file->Fd(), owner.owner, owner.group) == 0;
    if (!ok) {
      *problem = std::string("it cannot be given the tree file's owner: ") + std::strerror(errno);
    }
  }
  if (ok && disk->ChangeMode(file->Fd(), mode) != 0) {
    ok = false;
    *problem = std::string("it cannot be given its permissions: ") + std::strerror(errno);
  }
  if (ok) return true;
  if (problem->empty()) *problem = std::string("it cannot be looked at: ") + std::strerror(errno);
  file->Close();
  disk->Unlink(path);
  return false;
}

}  // namespace larkspur
