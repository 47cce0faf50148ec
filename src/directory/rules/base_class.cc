/*
 * Turns an objectClass value into its NDS class name by a linear, case-blind search of a fixed
 * table.
 */
#include "directory/rules/base_class.h"

#include "directory/rules/tree_compare.h"

#include <array>
#include <utility>

namespace larkspur {
namespace {

// Pairs of a spelling to look for and the name to give. NDS names stand here as their own keys so
// that their case is normalized too: "print queue" gives "Print Queue". No key occurs twice in any
// case, so the order of rows does not matter.
constexpr std::array<std::pair<std::string_view, std::string_view>, 21> kClassNames = {{
    {"inetOrgPerson", "User"},
    {"organizationalPerson", "User"},
    {"person", "User"},
    {"User", "User"},
    {"organizationalUnit", "Organizational Unit"},
    {"Organizational Unit", "Organizational Unit"},
    {"organization", "Organization"},
    {"country", "Country"},
    {"locality", "Locality"},
    {"groupOfNames", "Group"},
    {"groupOfUniqueNames", "Group"},
    {"Group", "Group"},
    {"top", "Top"},
    {"larkspurTop", "Top"},  // the structural class the project's server schema gives a Top
    {"Alias", "Alias"},
    {"Organizational Role", "Organizational Role"},
    {"organizationalRole", "Organizational Role"},
    {"NCP Server", "NCP Server"},
    {"Volume", "Volume"},
    {"Printer", "Printer"},
    {"Print Queue", "Print Queue"},
}};

}  // namespace

std::string BaseClassName(std::string_view objectClass) {
  for (const auto& [name, nds] : kClassNames) {
    if (EqualsNoCase(name, objectClass)) return std::string(nds);
  }
  // An unlisted class keeps its case, so two spellings of it give different results.
  return std::string(objectClass);
}

}  // namespace larkspur
