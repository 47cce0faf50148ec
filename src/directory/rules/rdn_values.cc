#include "directory/rules/rdn_values.h"

namespace larkspur {

void AppendJoinedValue(std::string_view value, std::string* joined) {
  for (char c : value) {
    if (c == '\\' || c == '+') joined->push_back('\\');
    joined->push_back(c);
  }
}

std::size_t JoinedValueEnd(std::string_view joined, std::size_t begin) {
  for (std::size_t i = begin; i < joined.size(); ++i) {
    if (joined[i] == '\\') {
      ++i;
    } else if (joined[i] == '+') {
      return i;
    }
  }
  return joined.size();
}

void AppendPlainValue(std::string_view part, std::string* value) {
  for (std::size_t i = 0; i < part.size(); ++i) {
    if (part[i] == '\\' && i + 1 < part.size()) ++i;
    value->push_back(part[i]);
  }
}

bool JoinsValues(std::string_view joined) {
  return joined.find('+') != std::string_view::npos &&
         JoinedValueEnd(joined, 0) != joined.size();
}

bool NamesEveryValue(std::string_view type, std::string_view joined) {
  if (type.empty() || type.front() == '+' || type.back() == '+' ||
      type.find("++") != std::string_view::npos) {
    return false;
  }
  std::size_t values = 1;
  for (std::size_t end = JoinedValueEnd(joined, 0); end != joined.size();
       end = JoinedValueEnd(joined, end + 1)) {
    ++values;
  }
  std::size_t parts = 1;
  for (char c : type) parts += c == '+' ? 1 : 0;
  return parts == values;
}

}  // namespace larkspur
