#!/usr/bin/env bash
# Writes web/dispatch/hot-functions.txt: the functions of q9web that its
# requests run, which an optimised build lays out side by side (see
# CMakeLists.txt). Each page of the benchmark is requested once from a
# q9web run under callgrind against the fast stand-in server, and every
# q9web function that ran while the request was served is listed, in the
# order callgrind met them. Run it by hand after large changes to the
# page code; a function missing from the list only costs its page a fault.
#
#   bench/hot_functions.sh [BUILD_DIR]        (default build/bench, made as
#                                              bench/run_page_bench.sh says)
# Needs valgrind. As root, q9web runs as nobody, so the build directory
# must be readable by nobody.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/bench}
. bench/bench_lib.sh
# callgrind writes its output as the user q9web runs as.
chmod 755 "$work"
mkdir -m 777 "$work/cg"

start_server "$work/server.port" "$build/bench/page_server"
server=127.0.0.1:$started_port

targets=("/@md=d@//depot/f10/?ac=83" "/@md=d@//depot/f1000/?ac=83"
         "/@md=d@//depot/text/lines10000.txt?ac=18")
run=()
[ "$(id -u)" -eq 0 ] && run=(runuser -u nobody --)
outs=()
for i in "${!targets[@]}"; do
  printf 'GET %s HTTP/1.0\r\nHost: 127.0.0.1:8080\r\n\r\n' "${targets[$i]}" > "$work/request$i"
  "${run[@]}" valgrind -q --tool=callgrind --demangle=no \
    --toggle-collect='_ZN14q9wThreadStart3RunEv' --callgrind-out-file="$work/cg/$i" \
    "$build/q9web" -a -p "$server" -i < "$work/request$i" > /dev/null
  outs+=("$work/cg/$i")
done
python3 - "$build/q9web" "${outs[@]}" > web/dispatch/hot-functions.txt <<'PY'
import re, sys
program, outputs = sys.argv[1], sys.argv[2:]
seen, names = set(), []
for path in outputs:
    objects, functions, obj, fn = {}, {}, None, None
    for line in open(path):
        m = re.match(r'(c?ob|c?fn)=\((\d+)\)(?: (.*))?$', line.rstrip('\n'))
        if m:
            kind, key, name = m.groups()
            table = objects if kind.endswith('ob') else functions
            if name:
                table[key] = name
            if kind == 'ob':
                obj = objects.get(key)
            elif kind == 'fn':
                fn = functions.get(key)
            continue
        # A cost line of a function of the program itself.
        if (line[:1].isdigit() or line[:1] in '+-*') and fn and obj and \
                obj.endswith('/' + program.rsplit('/', 1)[-1]) and \
                not fn.startswith(('0x', '(')) and fn not in seen:
            seen.add(fn)
            names.append(fn)
print('\n'.join(names))
PY
echo "web/dispatch/hot-functions.txt: $(wc -l < web/dispatch/hot-functions.txt) functions"
