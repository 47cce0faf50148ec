#!/usr/bin/env bash
# Writes the sample tree examples/acme.ldif: the Acme organisation with a few containers, users
# and groups, ACL values of every kind, and one container of generated users (ou=Staff) large
# enough that a search of it takes several 4096-byte batches.
set -euo pipefail
cd "$(dirname "$0")"
out=acme.ldif
staff=${1:-300}
{
  cat <<'LDIF'
version: 1

# The Acme organisation.
dn: o=Acme
objectClass: Organization
o: Acme
description: Acme Corporation
ACL: 31#subtree#cn=Admin,o=Acme#[Entry Rights]
ACL: 1#subtree#[Public]#[Entry Rights]
ACL: 3#subtree#ou=Sales,o=Acme#[All Attributes Rights]

dn: cn=Admin,o=Acme
objectClass: User
cn: Admin
sn: Administrator
ACL: 31#subtree#cn=Admin,o=Acme#[All Attributes Rights]
ACL: 2#entry#[Self]#Login Script

dn: ou=Sales,o=Acme
objectClass: Organizational Unit
ou: Sales
ACL: 15#subtree#cn=Bob,ou=Sales,o=Acme#[Entry Rights]
ACL: 7#subtree#cn=Sales Team,ou=Sales,o=Acme#Telephone Number
ACL: 2#subtree#[Public]#Description

dn: cn=Bob,ou=Sales,o=Acme
objectClass: inetOrgPerson
objectClass: organizationalPerson
cn: Bob
cn: Robert
sn: Builder
telephoneNumber: +1 555 0100
ACL: 2#entry#cn=Bob,ou=Sales,o=Acme#Full Name
ACL: 6#entry#cn=Bob,ou=Sales,o=Acme#Login Script
ACL: 3#subtree#cn=Admin,o=Acme#[SMS Rights]

dn: cn=Sales Team,ou=Sales,o=Acme
objectClass: groupOfNames
cn: Sales Team
member: cn=Bob,ou=Sales,o=Acme
member: cn=Carol,ou=Field Sales,o=Acme
ACL: 8#entry#cn=Bob,ou=Sales,o=Acme#Member

dn: ou=East,ou=Sales,o=Acme
objectClass: organizationalUnit
ou: East
ACL: 3#subtree#cn=Bob,ou=Sales,o=Acme#[Entry Rights]

dn: cn=Dave,ou=East,ou=Sales,o=Acme
objectClass: User
cn: Dave
sn: Digger
ACL: 2#entry#cn=Dave,ou=East,ou=Sales,o=Acme#Full Name

dn: ou=Field Sales,o=Acme
objectClass: Organizational Unit
ou: Field Sales
description: Sales people on the road
ACL: 14#subtree#cn=Sales Team,ou=Sales,o=Acme#[Entry Rights]
ACL: 1#subtree#cn=Carol,ou=Field Sales,o=Acme#[SMS Rights]

# Carol has no ACL of her own.
dn: cn=Carol,ou=Field Sales,o=Acme
objectClass: User
cn: Carol
sn: Courier

dn: cn=Jeff,ou=Field Sales,o=Acme
objectClass: User
cn: Jeff
sn: Jetson
ACL: 2#entry#cn=Jeff,ou=Field Sales,o=Acme#Telephone Number
ACL: 2#entry#cn=Jeff,ou=Field Sales,o=Acme#Full Name

dn: ou=Engineering,o=Acme
objectClass: Organizational Unit
ou: Engineering
ACL: 31#subtree#cn=Alice,ou=Engineering,o=Acme#[Entry Rights]
ACL: 31#subtree#cn=Alice,ou=Engineering,o=Acme#[All Attributes Rights]

dn: cn=Alice,ou=Engineering,o=Acme
objectClass: User
cn: Alice
sn: Architect
ACL: 6#entry#cn=Alice,ou=Engineering,o=Acme#Login Script

dn: cn=Engineers,ou=Engineering,o=Acme
objectClass: Group
cn: Engineers
member: cn=Alice,ou=Engineering,o=Acme
ACL: 2#subtree#cn=Engineers,ou=Engineering,o=Acme#Member

dn: ou=Staff,o=Acme
objectClass: Organizational Unit
ou: Staff
description: Generated users; a search of this container takes several batches
ACL: 8#subtree#cn=Admin,o=Acme#[Entry Rights]

LDIF
  for ((i = 1; i <= staff; i++)); do
    name=$(printf 'User%03d' "$i")
    printf 'dn: cn=%s,ou=Staff,o=Acme\nobjectClass: User\ncn: %s\nsn: Staff\n' "$name" "$name"
    # Every tenth user has no ACL of its own.
    if ((i % 10 != 0)); then
      printf 'ACL: 6#entry#cn=%s,ou=Staff,o=Acme#Login Script\n' "$name"
      printf 'ACL: 2#entry#cn=%s,ou=Staff,o=Acme#Full Name\n' "$name"
    fi
    printf '\n'
  done
} >"$out"
echo "wrote $out"
