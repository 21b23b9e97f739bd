#!/usr/bin/env python3
"""Refuses an #include that runs upward between the layers of the web
libraries.

Usage: scripts/check-layers.py ROOT [--stamp FILE] LAYER=PATH[,PATH...] ...

The layers are given bottom to top; each PATH (relative to ROOT) is a
folder or a single file. A file belongs to the layer of the most specific
PATH that holds it (a file named on its own wins over its folder). Every
#include "..." of a .cpp or .h file of a layer may name a file of its own
layer, of a layer below, or outside the layers (support/, sys/, client/);
one that names a file of a layer above is reported as FILE:LINE, and the
script ends with status 1. With --stamp, FILE is written when all is well
(the build's record that the check ran).
"""
import os
import re
import sys

INCLUDE = re.compile(r'\s*#\s*include\s+"([^"]+)"')


def parse(argv):
    root = argv[1]
    stamp = None
    layers = []
    rest = argv[2:]
    i = 0
    while i < len(rest):
        if rest[i] == '--stamp':
            stamp = rest[i + 1]
            i += 2
            continue
        name, _, paths = rest[i].partition('=')
        layers.append((name, [p.rstrip('/') for p in paths.split(',') if p]))
        i += 1
    return root, stamp, layers


def layer_of(path, layers):
    """(rank, name) of the layer holding path, or None."""
    best = None
    for rank, (name, paths) in enumerate(layers):
        for p in paths:
            if path == p or path.startswith(p + '/'):
                # A longer PATH is more specific.
                if best is None or len(p) > best[2]:
                    best = (rank, name, len(p))
    return best[:2] if best else None


def sources(root, layers):
    seen = set()
    for _, paths in layers:
        for p in paths:
            full = os.path.join(root, p)
            if os.path.isfile(full):
                seen.add(p)
                continue
            for dirpath, _, names in os.walk(full):
                for n in names:
                    if n.endswith(('.cpp', '.h')):
                        seen.add(os.path.relpath(os.path.join(dirpath, n), root))
    return sorted(seen)


def main(argv):
    if len(argv) < 3:
        sys.stderr.write(__doc__)
        return 2
    root, stamp, layers = parse(argv)
    faults = []
    for src in sources(root, layers):
        own = layer_of(src, layers)
        with open(os.path.join(root, src), encoding='utf-8', errors='replace') as f:
            for number, line in enumerate(f, 1):
                m = INCLUDE.match(line)
                if not m:
                    continue
                target = layer_of(m.group(1), layers)
                if target and own and target[0] > own[0]:
                    faults.append('%s:%d: includes %s, of the layer %s above its own layer %s'
                                  % (src, number, m.group(1), target[1], own[1]))
    for fault in faults:
        sys.stderr.write(fault + '\n')
    if faults:
        sys.stderr.write('%d include(s) run upward; move the piece down or register it '
                         'in the lower layer.\n' % len(faults))
        return 1
    if stamp:
        with open(stamp, 'w') as f:
            f.write('ok\n')
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
