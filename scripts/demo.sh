#!/usr/bin/env bash
# Lists the rights of every object of the sample tree, on a scratch copy of it.
# Other options can be given: scripts/demo.sh -n '*.Sales.Acme' -t Admin.Acme -a Full_Name -r RC
# With --ldap first, the same runs on a private directory server that holds the sample tree
# (started for the run in a scratch folder, listening only on a socket there and on loopback,
# and stopped at the end): scripts/demo.sh --ldap [options] for slapd, scripts/demo.sh --389
# [options] for 389 Directory Server.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
server=0
case "${1:-}" in
  --ldap) server=1; script="$top/scripts/slapd.sh"; shift ;;
  --389) server=1; script="$top/scripts/ds389.sh"; shift ;;
esac
"$top/scripts/install-deps.sh"
"$top/scripts/build.sh" >/dev/null
scratch="$(mktemp -d /tmp/larkspur-demo-XXXXXX)"
cd "$scratch"
if [ $# -eq 0 ]; then set -- -v -s -n '*.Acme'; fi
status=0
if [ $server -eq 1 ]; then
  trap '"$script" stop "$scratch/server" >/dev/null 2>&1 || true' EXIT
  "$script" start "$scratch/server" --suffix o=Acme \
    --load "$top/examples/ldap/acme.ldif" --owner-pid $$ >/dev/null
  # shellcheck disable=SC1091
  url="$(. "$scratch/server/env" && echo "$LDAPI_URL")"
  echo "Private directory server with the sample tree: $url"
  LARKSPUR_DIRECTORY="$url" "$top/build/larkspur" "$@" || status=$?
  echo "Exit code $status; any LARKSPUR.RPT is in $scratch (the server stops now)"
  exit $status
fi
cp "$top/examples/acme.ldif" "$scratch/acme.ldif"
echo "Scratch copy of the sample tree: $scratch/acme.ldif"
LARKSPUR_DIRECTORY="$scratch/acme.ldif" "$top/build/larkspur" "$@" || status=$?
echo "Exit code $status; the scratch copy and any LARKSPUR.RPT are in $scratch"
exit $status
