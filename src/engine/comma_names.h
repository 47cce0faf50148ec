#pragma once

#include <string>
#include <string_view>

namespace larkspur {

/// Returns true when the component (of an NDS name) reads as an LDAP name in its comma form:
/// an unescaped ',' followed by an attribute type and '=' (ou=People,dc=example).
bool IsCommaForm(std::string_view component);

/// The comma-form component written as an NDS name with dots, the types as they were written
/// and a dot inside a value escaped: ou=People,dc=example becomes ou=People.dc=example.
std::string DottedForm(std::string_view component);

/// Writes one hint on the standard error handle for each component of the name that is in
/// the comma form, naming its dotted form. For a name or context that was not found.
void HintDottedForms(const char* name);

}  // namespace larkspur
