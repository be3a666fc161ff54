#!/bin/sh
# The checked-in rule tables are what scripts/gen-check-rules writes from the rule XSLTs today.
set -eu
root=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
if ! /usr/bin/python3 -c 'import lxml' 2>/dev/null; then
  echo "python3-lxml is not installed (scripts/install-deps installs it)" >&2
  exit 1
fi
/usr/bin/python3 "$root/scripts/gen-check-rules" "$root/tests/data/validation" "$tmp"
status=0
for f in "$tmp"/*.cpp; do
  if ! cmp -s "$f" "$root/src/check/rules/$(basename "$f")"; then
    echo "src/check/rules/$(basename "$f") differs from the output of scripts/gen-check-rules:" >&2
    diff -u "$root/src/check/rules/$(basename "$f")" "$f" | head -40 >&2
    status=1
  fi
done
exit $status
