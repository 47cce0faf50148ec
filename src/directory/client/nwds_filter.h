#pragma once

#include <vector>

#include "directory/client/ds_buffer.h"
#include "directory/nwds_codes.h"
#include "directory/rules/tree_store.h"

namespace larkspur {

/// Turns the filter tokens of a search-filter buffer into the comparisons they OR together
/// (none for an empty filter). Returns 0 or ERR_INVALID_FILTER.
NWDSCCODE DecodeFilter(const std::vector<RequestItem>& tokens, std::vector<ValueMatch>* matches);

}  // namespace larkspur
