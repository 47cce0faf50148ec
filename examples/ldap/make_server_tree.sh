#!/usr/bin/env bash
# Writes examples/ldap/acme.ldif: the sample tree examples/acme.ldif as a directory server holds
# it (LDAP classes, every required value, larkspurAclHolder on the entries with ACL values),
# converted by the tests' own converter so the two never drift apart. Load it into a server
# that has larkspur.ldif (scripts/slapd.sh start DIR --load examples/ldap/acme.ldif).
set -euo pipefail
top="$(cd "$(dirname "$0")/../.." && pwd)"
cmake -S "$top" -B "$top/build" -G Ninja -DLARKSPUR_WERROR=ON >/dev/null
cmake --build "$top/build" --target larkspur_server_ldif >/dev/null
out="$top/examples/ldap/acme.ldif"
{
  echo "# examples/acme.ldif as a directory server holds it; made by"
  echo "# examples/ldap/make_server_tree.sh, so change the sample tree and run that instead."
  "$top/build/larkspur_server_ldif" "$top/examples/acme.ldif"
} >"$out.new"
mv "$out.new" "$out"
echo "wrote $out"
