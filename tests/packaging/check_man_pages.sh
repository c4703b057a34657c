#!/bin/bash
# SPDX-License-Identifier: MIT
# check_man_pages.sh MAN_DIR RENDER: the manual pages render without a warning from man or groff,
# and region-demo-render's page documents every option that the program's --help lists.
set -euo pipefail
man_dir=$1 render=$2

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

for page in "$man_dir"/*.1; do
    warnings=$(MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "$(basename "$page"): $warnings"
done

# In the page's source a dash is written \-. --help-all is the command-line parser's own
# variant of --help that adds Qt's generic options; the tool takes none of those.
help=$("$render" --help)
documented=$(sed 's/\\-/-/g' "$man_dir/region-demo-render.1")
options=$(grep -oE -- '--[a-z][a-z-]*' <<<"$help" | sort -u | grep -vx -- '--help-all' || true)
[ -n "$options" ] || fail "region-demo-render --help lists no options: $help"
for option in $options; do
    grep -qE -- "(^|[^a-z-])$option([^a-z-]|\$)" <<<"$documented" \
        || fail "region-demo-render.1 does not document $option"
done

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "All checks passed"
