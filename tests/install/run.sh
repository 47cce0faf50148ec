#!/usr/bin/env bash
# Installs a build into a temporary prefix and checks what a user gets there: the program runs
# from its bin folder on the installed sample tree, and the manual page renders with man and
# groff without a single warning.
# Usage: tests/install/run.sh [build folder]; build/ without one.
set -euo pipefail
cd "$(dirname "$0")/../.."
build="${1:-build}"
if [ ! -x "$build/larkspur" ]; then
  echo "install test: $build/larkspur is not built" >&2
  exit 1
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"
fail() {
  echo "install test: $*" >&2
  exit 1
}

cmake --install "$build" --prefix "$prefix" >"$work/install.log" || {
  cat "$work/install.log" >&2
  fail "cmake --install failed"
}
program="$prefix/bin/larkspur"
page="$prefix/share/man/man1/larkspur.1"
tree="$prefix/share/doc/larkspur/acme.ldif"
for file in "$program" "$page" "$tree"; do
  [ -f "$file" ] || fail "$file was not installed"
done
[ -x "$program" ] || fail "$program is not executable"
cmp -s "$tree" examples/acme.ldif || fail "$tree is not the sample tree"

# The installed program on a copy of the installed tree, as the manual page's first example.
mkdir "$work/run"
cp "$tree" "$work/run/tree.ldif"
status=0
(cd "$work/run" && LARKSPUR_DIRECTORY=tree.ldif "$program" -v -c -s -f -n '*.Sales.Acme' \
  </dev/null >"$work/listing.txt" 2>"$work/listing.err") || status=$?
[ "$status" -eq 0 ] || fail "the installed program ended with $status: $(cat "$work/listing.err")"
grep -q 'Organizational Unit: Sales.Acme' "$work/listing.txt" || fail "the listing lacks Sales"
grep -q 'TotalObjectCount = ' "$work/listing.txt" || fail "the listing has no total"
grep -q 'Report file (LARKSPUR.RPT) generated.' "$work/listing.txt" || fail "no report"
grep -q 'End of Report' "$work/run/LARKSPUR.RPT" || fail "the report has no end"
cmp -s "$tree" "$work/run/tree.ldif" || fail "a listing changed the tree"

# The manual page: man finds it in the prefix and renders it; groff reports every warning.
MANPATH="$prefix/share/man" MANWIDTH=80 man larkspur >"$work/page.txt" 2>"$work/man.err" ||
  fail "man larkspur failed: $(cat "$work/man.err")"
MANWIDTH=80 man -l "$page" >"$work/page-l.txt" 2>>"$work/man.err" || fail "man -l failed"
[ ! -s "$work/man.err" ] || fail "man reported: $(cat "$work/man.err")"
groff -ww -man -Tutf8 -z "$page" 2>"$work/groff.err" || fail "groff failed"
[ ! -s "$work/groff.err" ] || fail "groff warned: $(cat "$work/groff.err")"
for section in SYNOPSIS OPTIONS ENVIRONMENT 'EXIT STATUS' FILES EXAMPLES; do
  grep -q "^$section" "$work/page-l.txt" || fail "the page has no $section section"
done
grep -q 'LARKSPUR_DIRECTORY' "$work/page.txt" || fail "man larkspur shows another page"

echo "install test: passed ($build)"
