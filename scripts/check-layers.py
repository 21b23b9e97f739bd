#!/usr/bin/env python3
"""Refuses an #include that runs upward between the layers of the
libraries.

Usage: scripts/check-layers.py ROOT [--stamp FILE] [--families LAYER[,LAYER...]]
           [--uses LAYER=PATH[,PATH...]] ... LAYER=PATH[,PATH...] ...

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

The layers named by --families are families: besides the rule of the
layers, a file of one family includes a file of another family only
where the including family's --uses names that file (or a folder that
holds it); a family without --uses uses no other family. Any other
include between two families is reported as well.
"""
import os
import re
import sys

INCLUDE = re.compile(r'\s*#\s*include\s*(?:"([^"]+)"|<([^>]+)>)')


def paths_of(text):
    return [p.rstrip('/') for p in text.split(',') if p]


def parse(argv):
    """root, stamp, layers [(name, paths)], families {name: paths it uses}."""
    root = argv[1]
    stamp = None
    layers = []
    family_names = []
    uses = {}
    rest = argv[2:]
    i = 0
    while i < len(rest):
        if rest[i] in ('--stamp', '--families', '--uses'):
            if i + 1 == len(rest):
                raise SystemExit('%s needs a value' % rest[i])
            value = rest[i + 1]
            if rest[i] == '--stamp':
                stamp = value
            elif rest[i] == '--families':
                family_names += [n for n in value.split(',') if n]
            else:
                name, _, paths = value.partition('=')
                uses.setdefault(name, []).extend(paths_of(paths))
            i += 2
            continue
        name, _, paths = rest[i].partition('=')
        layers.append((name, paths_of(paths)))
        i += 1
    names = [name for name, _ in layers]
    for name in family_names + list(uses):
        if name not in names:
            raise SystemExit('%s names no layer' % name)
    for name in uses:
        if name not in family_names:
            raise SystemExit('--uses %s names no family' % name)
    families = {name: uses.get(name, []) for name in family_names}
    return root, stamp, layers, families


def holds(p, path):
    """Whether PATH p (a folder or a file) holds the file path."""
    return path == p or path.startswith(p + '/')


def layer_of(path, layers):
    """(rank, name) of the layer holding path, or None."""
    best = None
    for rank, (name, paths) in enumerate(layers):
        for p in paths:
            if holds(p, path):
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


def fault_of(own, name, target_path, target, families):
    """The fault of an include of name (the file target_path, of the layer
    target) in a file of the layer own, or None."""
    if not own or not target:
        return None
    if target[0] > own[0]:
        return ('includes %s (%s), of the layer %s above its own layer %s' %
                (name, target_path, target[1], own[1]))
    if own[1] == target[1] or own[1] not in families or target[1] not in families:
        return None
    if any(holds(p, target_path) for p in families[own[1]]):
        return None
    return ('includes %s (%s), of the family %s, which the family %s does not use' %
            (name, target_path, target[1], own[1]))


def faults_of(root, layers, families):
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
                fault = fault_of(own, name, target_path, layer_of(target_path, layers),
                                 families)
                if fault:
                    faults.append('%s:%d: %s' % (src, number, fault))
    return faults


def main(argv):
    if len(argv) < 3:
        sys.stderr.write(__doc__)
        return 2
    root, stamp, layers, families = parse(argv)
    faults = faults_of(root, layers, families)
    for fault in faults:
        sys.stderr.write(fault + '\n')
    if faults:
        sys.stderr.write('%d include(s) run upward or between families; move the piece '
                         'down or register it in the lower layer.\n' % len(faults))
        return 1
    if stamp:
        with open(stamp, 'w') as f:
            f.write('ok\n')
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
