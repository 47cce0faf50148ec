#pragma once

#include <string>
#include <vector>

typedef struct ldapcontrol LDAPControl;

namespace larkspur {

/// The ACL values and the auxiliary class of an entry as a server held them just before it
/// applied a modification (the pre-read control, RFC 4527).
struct PreReadState {
  std::vector<std::string> acl;
  bool hasAclClass = false;
};

/// Makes the pre-read control that asks for the ACL attribute and objectClass; null when it
/// cannot be made. The caller frees it with ldap_control_free.
LDAPControl* MakePreReadControl(const std::string& aclAttribute);

/// Reads the pre-read response control among a modification's response controls. Returns false
/// when there is none or it does not read as an entry.
bool ReadPreReadState(LDAPControl** controls, const std::string& aclAttribute,
                      const std::string& aclClass, PreReadState* state);

}  // namespace larkspur
