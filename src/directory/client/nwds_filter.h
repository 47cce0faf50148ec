#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "directory/client/ds_buffer.h"
#include "directory/nwds_codes.h"
#include "directory/rules/tree_store.h"

namespace larkspur {

/// Writes the pattern (see ValueMatch) of a filter value written as an NDS name component: its
/// escapes taken off, a star or backslash they made plain escaped as the pattern escapes them,
/// its other stars wildcards. False when the value ends in a lone '\\'.
bool PatternOfNdsValue(std::string_view value, std::string* pattern);

/// Turns the filter tokens of a search-filter buffer into the comparisons they OR together
/// (none for an empty filter). Returns 0 or ERR_INVALID_FILTER.
NWDSCCODE DecodeFilter(const std::vector<RequestItem>& tokens, std::vector<ValueMatch>* matches);

}  // namespace larkspur
