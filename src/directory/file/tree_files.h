#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

#include "pc/disk_interface.h"

namespace larkspur {

/// Whom the files beside a tree file belong to: the tree file's owner, group and permission bits.
struct TreeOwner {
  uid_t owner = 0;
  gid_t group = 0;
  mode_t mode = 0600;  // permission bits, 07777 at most
};

/// Returns the owner, group and permission bits a status gives.
TreeOwner OwnerOf(const struct stat& st);

/// Returns what makes st (from lstat) no file of owner's: "it is a symbolic link", "it is not a
/// regular file", "it belongs to another user than the tree file", "it has other names (hard
/// links)"; empty when it is a plain regular file of the tree file's owner.
std::string ForeignFileProblem(const struct stat& st, const TreeOwner& owner);

/// Checks what stands at path, where only a file of owner's belongs, and tells whether a file is
/// there. Returns false with the problem when something else is there; nothing there is fine.
bool CheckBesideTree(DiskInterface* disk, const std::string& path, const TreeOwner& owner,
                     bool* present, std::string* problem);

/// Removes what a run that died left at path when it is a regular file of owner's; call only
/// under the tree's exclusive lock. Returns false when something is still there.
bool RemoveLeftover(DiskInterface* disk, const std::string& path, const TreeOwner& owner);

/// Creates path new and exclusively, never through a link, open read and write, with owner's
/// owner, group and the permission bits mode. With removeLeftover, a regular file of owner's
/// left there by a run that died is removed first; anything else there is refused. Returns
/// false with the problem (errno EEXIST when a file was there), leaving nothing of its own.
bool CreateBesideTree(DiskInterface* disk, const std::string& path, const TreeOwner& owner,
                      mode_t mode, bool removeLeftover, FileHandle* file, std::string* problem);

}  // namespace larkspur
