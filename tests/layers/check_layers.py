#!/usr/bin/env python3
"""The layer check: every quoted include of our code must name a header of the including target
itself or of a target in its link closure, and no library may link a library on a higher floor.

The build writes the graph (cmake/LayerGraph.cmake): one line per target with its kind, source
folder, sources and direct links to other targets of the project. A header's owner is the library
built in the header's folder (one folder, one library). Test executables are checked the same
way for their own sources. Exit 0 when clean, 1 with one line per violation otherwise.

--expect-violation FILE:LINE turns it around for the check's own test: exit 0 only when the
check fails and names that place.
"""
import argparse
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
CODE = ('.h', '.hpp', '.cpp', '.cc')


def read_graph(path):
    targets = {}
    with open(path, encoding='utf-8') as f:
        for line in f:
            line = line.rstrip('\n')
            if not line:
                continue
            name, kind, folder, sources, links = (line.split('\t') + [''] * 5)[:5]
            targets[name] = {
                'kind': kind,
                'dir': os.path.normpath(folder),
                'sources': [s for s in sources.split(';') if s],
                'links': [l for l in links.split(';') if l],
            }
    return targets


def read_floors(path):
    floors = {}
    with open(path, encoding='utf-8') as f:
        for line in f:
            line = line.split('#', 1)[0].split()
            if len(line) >= 2:
                for folder in line[1:]:
                    floors[folder] = int(line[0])
    return floors


def closure(targets, name):
    seen, todo = set(), list(targets[name]['links'])
    while todo:
        t = todo.pop()
        if t in seen or t not in targets:
            continue
        seen.add(t)
        todo.extend(targets[t]['links'])
    return seen


def files_of(target, root_src):
    """The files a target answers for: the code files of its folder (not of subfolders, which
    are other targets) for a library under src/, else its listed sources."""
    folder = target['dir']
    out = []
    if target['kind'] == 'STATIC_LIBRARY' and is_under(folder, root_src):
        for entry in sorted(os.listdir(folder)):
            path = os.path.join(folder, entry)
            if os.path.isfile(path) and entry.endswith(CODE):
                out.append(path)
    for s in target['sources']:
        path = s if os.path.isabs(s) else os.path.join(folder, s)
        path = os.path.normpath(path)
        if path.endswith(CODE) and path not in out:
            out.append(path)
    return out


def is_under(path, folder):
    return os.path.commonpath([os.path.abspath(path), os.path.abspath(folder)]) == os.path.abspath(folder)


def check(root, graph_path, floors_path):
    targets = read_graph(graph_path)
    floors = read_floors(floors_path)
    src = os.path.join(root, 'src')
    owners = {}
    for name, t in targets.items():
        if t['kind'] == 'STATIC_LIBRARY' and is_under(t['dir'], src):
            owners.setdefault(t['dir'], []).append(name)
    violations = []

    def floor_of(name):
        rel = os.path.relpath(targets[name]['dir'], src)
        return rel, floors.get(rel)

    for name, t in sorted(targets.items()):
        # Floors: a library of src/ links nothing on a higher floor.
        if t['kind'] == 'STATIC_LIBRARY' and is_under(t['dir'], src):
            rel, floor = floor_of(name)
            if floor is None:
                violations.append(f'{rel}: folder of {name} has no floor in {floors_path}')
            for dep in t['links']:
                if dep in targets and is_under(targets[dep]['dir'], src):
                    dep_rel, dep_floor = floor_of(dep)
                    if floor is not None and dep_floor is not None and dep_floor > floor:
                        violations.append(f'{rel}: {name} (floor {floor}) links {dep} of {dep_rel} (floor {dep_floor})')
        allowed = closure(targets, name) | {name}
        for path in files_of(t, src):
            if not os.path.exists(path):
                continue
            with open(path, encoding='utf-8', errors='replace') as f:
                for number, text in enumerate(f, 1):
                    m = INCLUDE.match(text)
                    if not m:
                        continue
                    header = os.path.normpath(os.path.join(src, m.group(1)))
                    if not os.path.isfile(header):
                        continue  # a header of the tests, a neighbour or a library outside src/
                    folder = os.path.dirname(header)
                    owner = owners.get(folder)
                    where = f'{os.path.relpath(path, root)}:{number}'
                    if not owner:
                        violations.append(f'{where}: includes {m.group(1)}, whose folder builds no library')
                    elif not (set(owner) & allowed):
                        violations.append(f'{where}: includes {m.group(1)} of {owner[0]}, '
                                          f'which {name} does not link')
    return violations


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--root', required=True)
    parser.add_argument('--graph', required=True)
    parser.add_argument('--floors', required=True)
    parser.add_argument('--expect-violation')
    args = parser.parse_args()
    violations = check(os.path.abspath(args.root), args.graph, args.floors)
    for v in violations:
        print(v)
    if args.expect_violation:
        found = any(v.startswith(args.expect_violation + ':') for v in violations)
        print('expected violation ' + ('found' if found else 'NOT found') + ': ' + args.expect_violation)
        return 0 if found else 1
    print(f'layer check: {len(violations)} violation(s)')
    return 1 if violations else 0


if __name__ == '__main__':
    sys.exit(main())
