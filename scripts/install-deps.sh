#!/usr/bin/env bash
# Installs the Debian packages that building and testing Larkspur need, when any is missing.
# The tests run private directory servers of their own (scripts/slapd.sh, scripts/ds389.sh), so
# installing the server packages must not start a system service: a policy-rc.d that refuses
# every service start is in place while apt runs (an existing one is put back afterwards).
# Debian's slapd package is otherwise left as Debian sets it up: configured, its service not
# started.
set -euo pipefail
packages=(g++ cmake ninja-build pkg-config libgtest-dev libgmock-dev libbenchmark-dev
          libldap-dev libgnutls28-dev clang libclang-rt-14-dev tmux slapd 389-ds-base ldap-utils groff groff-base
          man-db strace linux-perf)
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
    missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"

policy=/usr/sbin/policy-rc.d
saved=""
restore_policy() {
  if [ -n "$saved" ]; then
    $sudo mv -f "$saved" "$policy"
  else
    $sudo rm -f "$policy"
  fi
}
for package in "${missing[@]}"; do
  case "$package" in
    slapd | 389-ds-base) ;;
    *) continue ;;
  esac
  if [ -e "$policy" ]; then
    saved="$($sudo mktemp /usr/sbin/policy-rc.d.saved.XXXXXX)"
    $sudo cp -p "$policy" "$saved"
  fi
  trap restore_policy EXIT
  printf '#!/bin/sh\n# No service starts while the build dependencies install.\nexit 101\n' |
    $sudo tee "$policy" >/dev/null
  $sudo chmod 755 "$policy"
  break
done

$sudo apt-get update
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}" \
  </dev/null
