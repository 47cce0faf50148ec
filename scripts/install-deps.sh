#!/usr/bin/env bash
# Installs the Debian packages that building and testing Larkspur need, when any is missing.
# The tests run a private slapd of their own (scripts/slapd.sh), so installing the slapd package
# must neither configure a system directory nor start a system service: debconf is told to skip
# the configuration, and a policy-rc.d that refuses every service start is in place while apt
# runs (an existing one is put back afterwards).
set -euo pipefail
packages=(g++ cmake ninja-build pkg-config libgtest-dev libgmock-dev libbenchmark-dev
          libldap-dev clang libclang-rt-14-dev tmux slapd ldap-utils groff groff-base man-db strace
          linux-perf)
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
  if [ "$package" = slapd ]; then
    echo "slapd slapd/no_configuration boolean true" | $sudo debconf-set-selections
    if [ -e "$policy" ]; then
      saved="$($sudo mktemp /usr/sbin/policy-rc.d.saved.XXXXXX)"
      $sudo cp -p "$policy" "$saved"
    fi
    trap restore_policy EXIT
    printf '#!/bin/sh\n# No service starts while the build dependencies install.\nexit 101\n' |
      $sudo tee "$policy" >/dev/null
    $sudo chmod 755 "$policy"
  fi
done

$sudo apt-get update
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}" \
  </dev/null
