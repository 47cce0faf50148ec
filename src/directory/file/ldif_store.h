#pragma once

#include <memory>
#include <string>

#include "directory/rules/tree_store.h"

namespace larkspur {

class DiskInterface;

/// Returns the path of the change journal kept beside the tree file at treePath.
std::string JournalPathFor(const std::string& treePath);

/// Returns the path of the new tree file written beside the tree file at treePath while folding.
std::string FoldPathFor(const std::string& treePath);

/// Opens the LDIF tree at path. Returns null with a one-line message (file, line, fault) on failure.
std::unique_ptr<TreeStore> OpenLdifStore(const std::string& path, std::string* error);

/// Opens the LDIF tree at path, every file call going through disk. Returns null with a
/// one-line message on failure.
std::unique_ptr<TreeStore> OpenLdifStore(const std::string& path, DiskInterface* disk,
                                         std::string* error);

}  // namespace larkspur
