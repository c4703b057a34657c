#!/bin/bash
# SPDX-License-Identifier: MIT
# check_build_flags.sh BUILD_DIR OPTIMISATION: the build folder that debian/rules configured
# compiles every file with Debian's optimisation level OPTIMISATION (-O2, or -O0 with noopt) and
# no other, with Qt's asserts (Q_ASSERT, the program's only ones) off where Qt is used
# (QT_NO_DEBUG), and no compile or link line gives a flag twice
# (a linker's -z option counted by its keyword). Reads compile_commands.json and the link lines
# CMake wrote (link.txt), so that a configure is enough.
set -euo pipefail
build_dir=$1 wanted=$2

[ -s "$build_dir/compile_commands.json" ] || { echo "FAIL: no $build_dir/compile_commands.json" >&2; exit 1; }
links=$(find "$build_dir" -name link.txt -exec grep -L '^[^ ]*ar ' {} +)
[ -n "$links" ] || { echo "FAIL: no link lines under $build_dir" >&2; exit 1; }

# One line of findings for each compile or link line that is wrong.
report=$({
    sed -n -E 's/^ *"command": "(.*)",?$/compile \1/p' "$build_dir/compile_commands.json"
    for link in $links; do echo "link $(tr '\n' ' ' <"$link")"; done
} | awk -v wanted="$wanted" '
    {
        kind = $1; delete seen; problems = ""; opt = ""; nodebug = 0; qt = 0
        for (i = 2; i <= NF; i++) {
            token = $i
            # -Wl,-z,relro,-z,now is the linker options -z relro and -z now.
            if (token ~ /^-Wl,/) {
                m = split(substr(token, 5), part, ",")
                for (j = 1; j <= m; j++) {
                    if (part[j] == "-z" && j < m) { key = "-z " part[++j] } else { key = part[j] }
                    if (seen[key]++) problems = problems " twice:" key
                }
                continue
            }
            if (token == "-z" && i < NF) { key = "-z " $(++i); if (seen[key]++) problems = problems " twice:" key; continue }
            if (token ~ /^-O/) opt = opt " " token
            if (token == "-DQT_NO_DEBUG") nodebug = 1
            if (token ~ /^-DQT_.*_LIB$/) qt = 1
            if (token ~ /^-(f|W|O|g|D|std|pie|fPIE)/ && seen[token]++) problems = problems " twice:" token
        }
        if (opt != " " wanted) problems = problems " optimisation:" (opt == "" ? "none" : substr(opt, 2))
        if (kind == "compile" && qt && !nodebug) problems = problems " no:-DQT_NO_DEBUG"
        if (problems != "") print kind ":" problems " in: " substr($0, 1, 300)
        count[kind]++
    }
    END { printf "checked %d compile and %d link lines\n", count["compile"], count["link"] > "/dev/stderr" }')
if [ -n "$report" ]; then
    echo "$report" | head -20 >&2
    echo "FAIL: $(echo "$report" | wc -l) compile or link line(s) break Debian's flags" >&2
    exit 1
fi
echo "Every compile and link line has $wanted alone and no flag twice"
