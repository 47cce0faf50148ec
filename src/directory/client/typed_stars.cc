#include "directory/client/typed_stars.h"

#include <cstddef>
#include <vector>

namespace larkspur {

void KeepTypedStarEscapes(std::string_view typed, std::string* canonical) {
  // Nearly every name holds no escaped star, which one look finds.
  if (typed.find("\\*") == std::string_view::npos) return;
  std::vector<bool> escapedStars;  // for each star of the typed name, whether it was escaped
  for (std::size_t i = 0; i < typed.size(); ++i) {
    if (typed[i] == '\\' && i + 1 < typed.size()) {
      if (typed[++i] == '*') escapedStars.push_back(true);
    } else if (typed[i] == '*') {
      escapedStars.push_back(false);
    }
  }
  std::string out;
  out.reserve(canonical->size() + escapedStars.size());
  std::size_t star = 0;
  for (std::size_t i = 0; i < canonical->size(); ++i) {
    const char c = (*canonical)[i];
    if (c == '\\' && i + 1 < canonical->size()) {
      out.push_back(c);
      out.push_back((*canonical)[++i]);
      continue;
    }
    if (c == '*' && star < escapedStars.size() && escapedStars[star++]) out.push_back('\\');
    out.push_back(c);
  }
  *canonical = std::move(out);
}

}  // namespace larkspur
