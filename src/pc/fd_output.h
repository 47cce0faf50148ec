#pragma once

#include <string_view>

namespace larkspur {

/// Writes all of data to the file descriptor, retrying after signals. Returns false on a write error.
bool WriteAll(int fd, std::string_view data);

}  // namespace larkspur
