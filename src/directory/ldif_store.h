#pragma once

#include <string>

#include "directory/tree_store.h"

namespace larkspur {

/// Returns the path of the change journal kept beside the tree file at treePath.
std::string JournalPathFor(const std::string& treePath);

/// Returns the path of the new tree file written beside the tree file at treePath while folding.
std::string FoldPathFor(const std::string& treePath);

}  // namespace larkspur
