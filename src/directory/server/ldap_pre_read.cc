/*
 * Builds the control that asks a modify's answer for the entry as it was, and decodes that answer
 * into a PreReadState, which LdapStore::Judge compares with the plan to notice changes others made
 * in between.
 */
#include "directory/server/ldap_pre_read.h"

#include <lber.h>
#include <ldap.h>

#include "directory/rules/tree_compare.h"

namespace larkspur {

LDAPControl* MakePreReadControl(const std::string& aclAttribute) {
  // AttributeSelection ::= SEQUENCE OF LDAPString
  BerElement* ber = ber_alloc_t(LBER_USE_DER);
  if (ber == nullptr) return nullptr;
  std::string acl = aclAttribute;
  char objectClass[] = "objectClass";
  char* names[] = {acl.data(), objectClass, nullptr};
  LDAPControl* control = nullptr;
  berval value{0, nullptr};
  // With 0, ber_flatten2 leaves value pointing into ber's own buffer, so ldap_control_create must
  // copy it (its second 1) before ber is freed.
  if (ber_printf(ber, "{v}", names) == -1 || ber_flatten2(ber, &value, 0) == -1 ||
      ldap_control_create(LDAP_CONTROL_PRE_READ, 1, &value, 1, &control) != LDAP_SUCCESS) {
    control = nullptr;
  }
  ber_free(ber, 1);
  return control;
}

bool ReadPreReadState(LDAPControl** controls, const std::string& aclAttribute,
                      const std::string& aclClass, PreReadState* state) {
  *state = PreReadState{};
  LDAPControl* control = ldap_control_find(LDAP_CONTROL_PRE_READ, controls, nullptr);
  if (control == nullptr || control->ldctl_value.bv_val == nullptr) return false;
  // SearchResultEntry: [APPLICATION 4] SEQUENCE { objectName, SEQUENCE OF { type, SET OF value } }
  BerElement* ber = ber_init(&control->ldctl_value);
  if (ber == nullptr) return false;
  berval dn{0, nullptr};
  if (ber_scanf(ber, "{m{", &dn) == LBER_ERROR) {
    ber_free(ber, 1);
    return false;
  }
  // The m format points type into ber's buffer, valid until ber is freed; W allocates values,
  // hence the free on each pass.
  berval type{0, nullptr};
  while (ber_scanf(ber, "{m", &type) != LBER_ERROR) {
    BerVarray values = nullptr;
    if (ber_scanf(ber, "[W]", &values) == LBER_ERROR) {
      // Attributes read before this one stay in state, so a caller may use it only after true.
      ber_free(ber, 1);
      return false;
    }
    const std::string_view name(type.bv_val, type.bv_len);
    for (BerVarray value = values; value != nullptr && value->bv_val != nullptr; ++value) {
      const std::string_view text(value->bv_val, value->bv_len);
      if (EqualsNoCase(name, aclAttribute)) state->acl.emplace_back(text);
      if (EqualsNoCase(name, "objectClass") && EqualsNoCase(text, aclClass)) {
        state->hasAclClass = true;
      }
    }
    ber_bvarray_free(values);
  }
  ber_free(ber, 1);
  // An entry without ACL values also gives true, with acl empty.
  return true;
}

}  // namespace larkspur
