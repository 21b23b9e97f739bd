#!/usr/bin/env python3
"""Refuses an #include that runs upward between the layers of the
libraries.

Usage: scripts/check-layers.py ROOT [--stamp FILE] LAYER=PATH[,PATH...] ...

The layers are given bottom to top (support, sys, client, then the web's
layers); each PATH (relative to ROOT) is a folder or a single file. A file
belongs to the layer of the most specific PATH that holds it (a file named
on its own wins over its folder).

Every #include of a .cpp or .h file of a layer is resolved as the compiler
resolves it: #include "..." first against the including file's own folder
(a name in the same folder, or one with "../"), then against ROOT, the one
include folder of the build; #include <...> against ROOT. An include that
names no file there (a system or library header) is no concern of the
layers. One that names a file of a layer above the including file's own is
reported as FILE:LINE, and the script ends with status 1. With --stamp,
FILE is written when all is well (the build's record that the check ran).
"""
import os
import re
import sys

INCLUDE = re.compile(r'\s*#\s*include\s*(?:"([^"]+)"|<([^>]+)>)')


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


def resolve(root, src, quoted, name):
    """The file (relative to root) that the include of name in src names,
    or None when it names no file of the tree."""
    places = [os.path.join(os.path.dirname(src), name)] if quoted else []
    places.append(name)
    for place in places:
        if os.path.isabs(place):
            continue
        path = os.path.normpath(place)
        if path == '..' or path.startswith('..' + os.sep):
            continue
        if os.path.isfile(os.path.join(root, path)):
            return path.replace(os.sep, '/')
    return None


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


def faults_of(root, layers):
    faults = []
    for src in sources(root, layers):
        own = layer_of(src, layers)
        with open(os.path.join(root, src), encoding='utf-8', errors='replace') as f:
            for number, line in enumerate(f, 1):
                m = INCLUDE.match(line)
                if not m:
                    continue
                quoted = m.group(1) is not None
                name = m.group(1) if quoted else m.group(2)
                target_path = resolve(root, src, quoted, name)
                if target_path is None:
                    continue
                target = layer_of(target_path, layers)
                if target and own and target[0] > own[0]:
                    faults.append('%s:%d: includes %s (%s), of the layer %s above its own '
                                  'layer %s' % (src, number, name, target_path, target[1],
                                                own[1]))
    return faults


def main(argv):
    if len(argv) < 3:
        sys.stderr.write(__doc__)
        return 2
    root, stamp, layers = parse(argv)
    faults = faults_of(root, layers)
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
