#!/usr/bin/env bash
# Runs two builds of larkspur over the same fixed set of runs and compares every byte they leave:
# standard output, standard error, exit code, LARKSPUR.RPT, the tree file and its journal.
# Used to show that a change of the code changes no output.
#
#   bench/compare_outputs.sh OLD_BINARY NEW_BINARY [LDAP_URL BIND_DN PASSWORD_FILE [NEW_LDAP_URL]]
#
# Without a URL the runs work on scratch copies of the sample tree and of a small tree of
# non-Latin, escaped and control-character names; with one they work on that server (which must
# hold the sample tree; each change is undone by the runs after it). With NEW_LDAP_URL the new
# build works on that second server (holding the same tree, bound the same way) while the old one
# works on the first, so that each build runs its changes on the state its own runs left, as
# scripts/slapd.sh start DIR --load examples/ldap/acme.ldif leaves two servers side by side.
# Prints one line per run and ends with exit code 1 when any differs.
set -uo pipefail
# The runs work in folders of their own, so the binaries are named by absolute paths.
old="$(realpath "$1")"; new="$(realpath "$2")"; url="${3:-}"; bind="${4:-}"; pwfile="${5:-}"
newurl="${6:-$url}"
top="$(cd "$(dirname "$0")/.." && pwd)"
scratch="$(mktemp -d /tmp/larkspur-compare-XXXXXX)"
[ -n "${KEEP:-}" ] || trap 'rm -rf "$scratch"' EXIT

printf '%s\n' 'version: 1' '' \
  'dn: o=Odd' 'objectClass: Organization' 'o: Odd' 'ACL: 31#subtree#cn=Admin,o=Odd#[Entry Rights]' '' \
  'dn: cn=Admin,o=Odd' 'objectClass: User' 'cn: Admin' '' \
  'dn: cn=Иван,o=Odd' 'objectClass: User' 'cn: Иван' 'ACL: 2#entry#cn=Иван,o=Odd#Full Name' '' \
  'dn: cn=東京,o=Odd' 'objectClass: User' 'cn: 東京' 'ACL: 3#entry#cn=Admin,o=Odd#Full Name' '' \
  'dn: cn=Smith\, John,o=Odd' 'objectClass: User' 'cn: Smith, John' \
  'ACL: 6#entry#cn=Smith\, John,o=Odd#Login Script' '' \
  'dn:: Y249QmVsbAdSaW5nLG89T2Rk' 'objectClass: User' 'cn:: QmVsbAdSaW5n' \
  'ACL: 1#entry#[Public]#Description' '' \
  'dn: cn=Café {x},o=Odd' 'objectClass: User' 'cn: Café {x}' '' > "$scratch/odd.ldif"

# Names holding what is special in NDS names or LDAP filters, and a name no result buffer holds.
printf '%s\n' 'version: 1' '' 'dn: o=Esc' 'objectClass: Organization' 'o: Esc' '' \
  'dn: cn=x)(cn\=y,o=Esc' 'objectClass: User' 'cn: x)(cn=y' '' \
  'dn: cn=x)(cnZy,o=Esc' 'objectClass: User' 'cn: x)(cnZy' '' \
  'dn: cn=st*ar,o=Esc' 'objectClass: User' 'cn: st*ar' '' \
  'dn: cn=stXar,o=Esc' 'objectClass: User' 'cn: stXar' '' \
  'dn: cn=back\\slash,o=Esc' 'objectClass: User' 'cn: back\slash' '' \
  'dn: cn=do.t,o=Esc' 'objectClass: User' 'cn: do.t' '' > "$scratch/esc.ldif"
printf '%s\n' 'version: 1' '' 'dn: o=Long' 'objectClass: Organization' 'o: Long' '' \
  'dn: cn=Alpha,o=Long' 'objectClass: User' 'ACL: 2#entry#cn=Alpha,o=Long#Full Name' '' \
  "dn: cn=$(printf 'L%.0s' {1..5000}),o=Long" 'objectClass: User' '' \
  'dn: cn=Zulu,o=Long' 'objectClass: User' '' > "$scratch/long.ldif"

# A tree whose children come before their parents, with CR LF line ends, folded and base64
# lines, comments and structural classes; and trees the reader refuses, one fault each.
printf '%s\r\n' '# made by hand' 'dn: cn=Kid,ou=Late,o=Odd2' 'objectClass: top' 'objectClass: person' \
  'cn: Kid' 'description: fol' ' ded' 'ACL: 2#entry#cn=Kid,ou=Late,o=Odd2#Full Name' '' \
  'dn: ou=Late,o=Odd2' 'structuralObjectClass: organizationalUnit' 'objectClass: top' 'ou: Late' \
  'ACL:: MyNzdWJ0cmVlI1tQdWJsaWNdI0Rlc2NyaXB0aW9u' '' \
  'dn: o=Odd2' 'objectClass: Organization' 'o: Odd2' 'o: Other Name' '' > "$scratch/late.ldif"
# An export of a database: it starts at its suffix, one entry has a multi-valued RDN.
printf '%s\n' 'dn: dc=example,dc=com' 'objectClass: top' 'objectClass: dcObject' \
  'objectClass: organization' 'o: Example' 'dc: example' 'structuralObjectClass: organization' \
  'entryUUID: 6f1e2a4c-0000-1000-8000-000000001001' '' \
  'dn: ou=People,dc=example,dc=com' 'objectClass: organizationalUnit' 'ou: People' '' \
  'dn: uid=jdoe,ou=People,dc=example,dc=com' 'objectClass: inetOrgPerson' 'cn: John Doe' \
  'sn: Doe' 'uid: jdoe' 'ACL: 2#subtree#uid=jdoe,ou=People,dc=example,dc=com#Surname' '' \
  'dn: cn=Babs+uid=bjensen,ou=People,dc=example,dc=com' 'objectClass: inetOrgPerson' \
  'cn: Babs' 'cn: Barbara Jensen' 'sn: Jensen' 'uid: bjensen' '' > "$scratch/export.ldif"
bad=0
for fault in 'version: 2' 'dn: o=Odd\n\ndn: cn=a+CN=b,o=Odd' 'dn: o=Odd\nACL: 1#nowhere#[Public]#Title' \
  'dn: o=Odd\ndn: o=Odd' 'dn: o=Odd\nchangetype: modify' 'dn: o=Odd\n-' \
  'dn: o=Odd\n\ndn: cn=x+uid=y,o=Odd\n\ndn: CN=X+UID=y,o=Odd' \
  'dn: o=Odd\n\ndn: O=odd' 'objectClass: top' 'dn: o=Odd\nACL: 1#entry#cn=#41,o=Odd#Title' \
  'dn: o=Odd\nx:< file:///etc/passwd' 'dn:: Qm9i'; do
  bad=$((bad + 1))
  printf "$fault\n" > "$scratch/bad$bad.ldif"
done

# Each run: tree, context, keys piped, options.
runs=(
  "acme|[Root]||-v -s -c -n *.Acme"
  "acme|Sales.Acme||-v -s -c -n *"
  "acme|Acme||-v -n *"
  "acme|[Root]|\n\n\n\n\n\n\n\n\n\n\n\n\n\n|-v -s -n *.Acme"
  "acme|[Root]|\n\n\e|-v -s -n *.Acme"
  "acme|Sales.Acme||-s -c -n * -t .Admin.Acme -a Telephone_Number -r RC -f"
  "acme|[Root]||-x -s -c -n *.Sales.Acme -t Bob.Sales.Acme -a Full_Name -r RCW"
  "acme|[Root]||-Z -s -c -n *.Sales.Acme -t Bob.Sales.Acme -o -f"
  "acme|[Root]||-s -c -n *.Acme -t Admin.Acme -o -r BRC"
  "acme|[Root]||-Z -s -c -n *.Acme -t Sales.Acme -f"
  "acme|[Root]|*.Acme\nAdmin.Acme\nFull Name\nRC\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n|-s"
  "acme|East.Sales.Acme||-v -s -c -n ..*"
  "acme|[Root]||-v -s -c -n S*.Acme"
  "acme|Acme||-v -s -c -n *"
  "odd|[Root]||-v -s -c -n *.Odd"
  "odd|Odd||-s -c -n * -t Иван -a Description -r R -f"
  "odd|[Root]||-Z -s -c -n *.Odd -t Иван.Odd -f"
  "odd|Odd||-v -c -n 東*"
  "odd|Odd||-v -c -n * -F"
  "late|[Root]||-v -s -c -n *.Odd2"
  "late|Late.Odd2||-s -c -n * -t Kid.Late.Odd2 -a Title -r R -f"
  "export|[Root]||-v -s -c -n *"
  "export|People.example.com||-v -c -n bj*"
  "export|[Root]||-c -n CN=Babs+UID=bjensen.OU=People.DC=example.DC=com -t UID=jdoe.OU=People.DC=example.DC=com -a telephoneNumber -r RC -f"
  "export|People.example.com||-c -n jdoe -t Babs+bjensen -a Surname -r R"
  "export|[Root]||-c -n .com -t .jdoe.People.example.com -a Surname -r R"
  "odd|[Root]||-v -s -c -d -n *.Odd"
  "odd|Odd||-v -c -n {U+0418}*"
  "acme|Sales.Acme||-v -s -d -n *"
  "acme|[Root]||-v -c -n CN=Bob.OU=Sales.O=Acme"
  "acme|[Root]||-v -c -n cn=Bob,ou=Sales,o=Acme"
  "acme|Sales.Acme||-c -n Bob -t .Admin.Acme -a telephoneNumber -r RC"
  "esc|[Root]||-v -c -n x)(cn\\=*.Esc"
  "esc|Esc||-v -c -n st\\**"
  "esc|Esc||-c -n back\\\\* -t .x)(cn\\=y.Esc -a Description -r R -f"
  "long|[Root]||-v -c -n *.Long"
  "acme|[Root]|\n\e|-s -n *.Acme -t Admin.Acme -a Telephone_Number -r RC -f"
  "acme|[Root]|\nC|-s -n *.Acme -t Admin.Acme -a Full_Name -r R -f"
  "acme|[Root]|\n\n\e|-x -s -n *.Acme -t Bob.Sales.Acme -a Full_Name -r RCW -f"
  "acme|[Root]|\n\n\n\e|-s -n *.Acme -t Nobody.Acme -a Title -r R -f"
  "acme|[Root]|\n\e|-Z -s -n *.Acme -o -f"
  "acme|[Root]|\nC|-Z -s -n *.Acme -a Full_Name -f"
  "acme|[Root]|\e|-Z -s -n *.Acme -t Sales.Acme -o"
  "acme|[Root]|\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\e|-Z -s -n *.Acme -a Full_Name -f"
  "acme|[Root]||--help"
  "acme|[Root]||--version"
)
for ((b = 1; b <= bad; b++)); do runs+=("bad$b|[Root]||-v -s -c -n *"); done

run_one() {  # binary dir tree context keys options [url]
  local binary="$1" dir="$2" tree="$3" context="$4" keys="$5" options="$6" url="${7:-$url}"
  mkdir -p "$dir" && cd "$dir" || exit 1
  # Named relative to the run's folder, so that messages naming the tree read the same.
  local directory="$tree.ldif"
  if [ -z "$url" ]; then
    if [ "$tree" = acme ]; then cp "$top/examples/acme.ldif" "$directory"; else cp "$scratch/$tree.ldif" "$directory"; fi
  else
    directory="$url"
  fi
  set -f
  # shellcheck disable=SC2086
  printf "$keys" | LARKSPUR_DIRECTORY="$directory" LARKSPUR_CONTEXT="$context" \
    LARKSPUR_BIND_DN="$bind" LARKSPUR_BIND_PASSWORD_FILE="$pwfile" \
    "$binary" $options >"$dir/stdout" 2>"$dir/stderr"
  echo "$?" >"$dir/code"
  set +f
}

# Compares two reports byte for byte but for the time of day in their "generated on" line.
same_report() {
  [ -e "$1" ] && [ -e "$2" ] || return 1
  cmp -s <(sed -E 's/ at [0-9]{2}:[0-9]{2}:[0-9]{2}\.$/ at TIME./' "$1") \
         <(sed -E 's/ at [0-9]{2}:[0-9]{2}:[0-9]{2}\.$/ at TIME./' "$2")
}

status=0
i=0
for run in "${runs[@]}"; do
  IFS='|' read -r tree context keys options <<<"$run"
  if [ -n "$url" ] && [ "$tree" != acme ]; then continue; fi
  i=$((i + 1))
  run_one "$old" "$scratch/old$i" "$tree" "$context" "$keys" "$options"
  run_one "$new" "$scratch/new$i" "$tree" "$context" "$keys" "$options" "$newurl"
  verdict=same
  for f in stdout stderr code LARKSPUR.RPT "$tree.ldif" "$tree.ldif.journal"; do
    if [ -e "$scratch/old$i/$f" ] || [ -e "$scratch/new$i/$f" ]; then
      if [ "$f" = LARKSPUR.RPT ]; then
        # The two runs may fall in different seconds: the report's time stamp is left out.
        same_report "$scratch/old$i/$f" "$scratch/new$i/$f" || { verdict="DIFFERS ($f)"; status=1; }
      else
        cmp -s "$scratch/old$i/$f" "$scratch/new$i/$f" || { verdict="DIFFERS ($f)"; status=1; }
      fi
    fi
  done
  printf '%-8s %s  [%s] %s\n' "$verdict" "$tree" "$context" "$options"
  # On a server the second build ran on what the first left: undo by running the inverse is
  # not possible in general, so a server comparison keeps to the runs in this order, each
  # build on its own fresh load (see the caller).
done
exit $status
