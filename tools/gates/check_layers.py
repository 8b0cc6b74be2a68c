#!/usr/bin/env python3
"""Fails when the includes of src/ and tests/ break the layering in docs/architecture.md.

Every `#include` is resolved as the compiler resolves it: a quoted name first beside the
including file (so "../editor/x.h" and "x.h" count), then, quoted or in angle brackets,
in the include directories the build gives that file: tests/ (test files only), src/ and
the build's generated folder (the headers configure_file makes from src/<path>.in, read
here from their templates). A name none of them holds is a system header, whichever form
names it.

The layer block (between "<!-- layers -->" and "<!-- /layers -->") is the graph of the
folders under src/, bottom first, one line per folder: `folder: the folders it includes`.
The gate fails
- on an include from one src folder of a file in a folder it does not reach in that graph;
- on a line of the graph no include bears out, a cycle in it, or a folder it lacks;
- on every include cycle, reported whole (strongly connected components): among files,
  among units (a header with its source), and among folders;
- on a wrapped system library's headers, or Qt's native-platform interface, used outside
  the folder that wraps it;
- in tests/: a test folder mirrors the src folder of the same name and includes, from src
  and from tests, its own folder and the folders it reaches. tests/support is the ground
  floor (it includes no other test folder) and tests/fixtures sits where its includes put
  it: a test may include a file of either only when it reaches every src folder the file
  includes, directly or through other helpers. A wrapped library counts, in tests, as a
  file of the folder that wraps it: a test (or helper) may drive the X server, the sound
  server or FFmpeg directly where its folder reaches the wrapper. Other test folders
  (tests of the whole product) are the top: they include what they like and nothing
  includes them.

Usage: check_layers.py <checkout> [--layers <file>] [--print-graph]
--print-graph prints the block the code's includes make (each folder with the folders it
includes that it does not already reach through another), to paste into the document.
"""
import argparse
import os
import re
import sys

INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]*([<"])([^">\n]+)[">]', re.M)
COMMENT = re.compile(r'//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])\'', re.S)

# Headers of the libraries each platform folder wraps, and the folders allowed to use them.
WRAPPED = [
    (re.compile(r'^(xcb|X11|xkbcommon)/'), {'platform/x11'}, 'X11'),
    (re.compile(r'^(Qt\w+/)?(qpa/|qguiapplication_platform\.h$|qx11info)', re.I), {'platform/x11'},
     'native-platform'),
    (re.compile(r'^pulse/'), {'platform/audio'}, 'the sound server'),
    (re.compile(r'^(libav|libsw)'), {'media', 'image', 'platform/camera'}, 'FFmpeg'),
    (re.compile(r'^(gif_lib|libimagequant)\.h$'), {'image'}, 'GIF'),
    (re.compile(r'^opencv2/'), {'platform/vision'}, 'OpenCV'),
    (re.compile(r'^(linux/|sys/ioctl\.h$)'), {'platform/camera'}, 'device'),
    (re.compile(r'^systemd/'), {'platform/session'}, 'systemd'),
]
# Qt's native-platform interface reached without an include of its own (QGuiApplication
# brings it in).
NATIVE_USE = re.compile(r'\bQNativeInterface\b|\bnativeInterface\s*<|\bQX11Info\b')
NATIVE_HOME = {'platform/x11'}

SUPPORT = 'support'
FIXTURES = 'fixtures'


def read_graph(path):
    """The block's folders in order and what each includes."""
    text = open(path, encoding='utf-8').read()
    match = re.search(r'<!-- layers -->(.*?)<!-- /layers -->', text, re.S)
    if not match:
        sys.exit(f'{path}: no "<!-- layers -->" block')
    graph = {}
    for line in match.group(1).splitlines():
        line = line.strip('` \t')
        if not line:
            continue
        folder, _, below = line.partition(':')
        graph[folder.strip()] = below.split()
    return graph


class Tree:
    """The files of src/ and tests/ and what each includes, resolved."""

    def __init__(self, root):
        self.root = os.path.abspath(root)
        self.areas = {a: os.path.join(self.root, a) for a in ('src', 'tests')}
        self.files = {}  # (area, rel) -> text without comments; templates keep their ".in"
        for area, top in self.areas.items():
            for folder, _, names in os.walk(top):
                for name in sorted(names):
                    if name.endswith(('.h', '.cpp')) or (area == 'src' and name.endswith('.h.in')):
                        rel = os.path.relpath(os.path.join(folder, name), top)
                        raw = open(os.path.join(folder, name), encoding='utf-8',
                                   errors='replace').read()
                        self.files[(area, rel)] = COMMENT.sub(strip, raw)
        self.edges = {}  # (area, rel) -> [(written name, target or None)]
        self.unresolved = []  # (file, name, the folder that does hold it)
        for key, text in sorted(self.files.items()):
            self.edges[key] = [(name, self.resolve(key, kind, name))
                               for kind, name in INCLUDE.findall(text)]

    def lookup(self, folder, name):
        """The file of ours that `name` names in include folder `folder`, if any."""
        path = os.path.normpath(os.path.join(folder, name))
        if folder == 'generated':  # the build makes these from their templates in src/
            path = os.path.normpath(os.path.join(self.areas['src'], name)) + '.in'
        for area, top in self.areas.items():
            if path.startswith(top + os.sep):
                key = (area, os.path.relpath(path, top))
                return key if key in self.files else None
        return None

    def resolve(self, key, kind, name):
        area, rel = key
        if kind == '"':
            found = self.lookup(os.path.dirname(os.path.join(self.areas[area], rel)), name)
            if found:
                return found
        searched = ['tests', 'src', 'generated'] if area == 'tests' else ['src', 'generated']
        for where in searched:
            found = self.lookup(self.areas.get(where, where), name)
            if found:
                return found
        for where in ('tests', 'src', 'generated'):
            if where not in searched and self.lookup(self.areas.get(where, where), name):
                self.unresolved.append((key, name, where))
        return None


def strip(match):
    text = match.group(0)
    if text.startswith(('"', "'")):
        return text
    return '\n' * text.count('\n')  # keeps the lines where they were


def folder_of(key):
    area, rel = key
    folder = os.path.dirname(rel[:-3] if rel.endswith('.in') else rel)
    return folder


def show(key):
    area, rel = key
    return rel[:-3] if rel.endswith('.in') else (rel if area == 'src' else f'tests/{rel}')


def components(nodes, edges):
    """Strongly connected components of more than one node, or with an edge to itself."""
    index, low, stack, on, found = {}, {}, [], set(), []
    counter = [0]
    for start in sorted(nodes):
        if start in index:
            continue
        work = [(start, iter(sorted(edges.get(start, ()))))]
        index[start] = low[start] = counter[0]
        counter[0] += 1
        stack.append(start)
        on.add(start)
        while work:
            node, children = work[-1]
            advanced = False
            for child in children:
                if child not in index:
                    index[child] = low[child] = counter[0]
                    counter[0] += 1
                    stack.append(child)
                    on.add(child)
                    work.append((child, iter(sorted(edges.get(child, ())))))
                    advanced = True
                    break
                if child in on:
                    low[node] = min(low[node], index[child])
            if advanced:
                continue
            work.pop()
            if work:
                low[work[-1][0]] = min(low[work[-1][0]], low[node])
            if low[node] == index[node]:
                member = []
                while True:
                    top = stack.pop()
                    on.discard(top)
                    member.append(top)
                    if top == node:
                        break
                if len(member) > 1 or node in edges.get(node, ()):
                    found.append(sorted(member))
    return sorted(found)


def reach(graph):
    """For each folder, every folder below it in the graph."""
    below = {}

    def visit(folder, path):
        if folder in below:
            return below[folder]
        if folder in path:
            return set()
        result = set()
        for child in graph.get(folder, ()):
            result |= {child} | visit(child, path | {folder})
        below[folder] = result
        return result

    for folder in graph:
        visit(folder, set())
    return below


def real_graph(tree):
    """Folder -> the src folders its src files include."""
    graph = {}
    for key, targets in tree.edges.items():
        if key[0] != 'src':
            continue
        graph.setdefault(folder_of(key), set())
        for _, target in targets:
            if target and target[0] == 'src' and folder_of(target) != folder_of(key):
                graph[folder_of(key)].add(folder_of(target))
    return graph


def check(tree, declared):
    problems = []
    below = reach(declared)
    real = real_graph(tree)

    for cycle in components(set(declared), {f: set(d) for f, d in declared.items()}):
        problems.append(f'layers: the graph runs in a cycle: {", ".join(cycle)}')
    for folder, children in declared.items():
        for child in children:
            if child not in declared:
                problems.append(f'layers: "{folder}" names "{child}", which has no line')
            elif child not in real.get(folder, ()):
                problems.append(f'layers: "{folder}: {child}" but no file of {folder} '
                                f'includes one of {child}')
    for folder in sorted(real):
        if folder not in declared:
            problems.append(f'layers: folder "{folder}" has no line')

    for key, name, where in tree.unresolved:
        problems.append(f'{show(key)}: "{name}" is in {where}/, which is not on its include '
                        'path')

    def is_helper(key):
        return key[0] == 'tests' and folder_of(key).split('/')[0] in (SUPPORT, FIXTURES)

    def uses(key):
        """What a file needs, each as (what, the folders any one of which provides it)."""
        found = []
        for name, target in tree.edges[key]:
            if target is None:
                for pattern, allowed, what in WRAPPED:
                    if pattern.match(name):
                        found.append((f'{what} header "{name}"', frozenset(allowed), None))
            elif target[0] == 'src' or not is_helper(target):
                found.append((f'"{name}" ({show(target)})', frozenset({folder_of(target)}),
                              target))
            else:
                found.append((f'"{name}" ({show(target)})', None, target))
        for number, line in enumerate(tree.files[key].splitlines(), 1):
            if NATIVE_USE.search(COMMENT.sub('""', line)):
                found.append((f"Qt's native-platform interface (line {number})",
                              frozenset(NATIVE_HOME), None))
        return found

    helper_needs = {}

    def needs_of(key, path=frozenset()):
        """What a test helper needs from src, directly or through other helpers."""
        if key not in helper_needs:
            result = set()
            for what, folders, target in uses(key):
                if folders is not None:
                    result.add((what, folders))
                elif target not in path:
                    result |= needs_of(target, path | {key})
            helper_needs[key] = result
        return helper_needs[key]

    def mirror(key):
        return key[0] == 'tests' and folder_of(key) in declared

    for key in sorted(tree.edges):
        area, rel = key
        folder = folder_of(key)
        if area == 'src':
            if folder not in declared:
                continue
            for what, folders, target in uses(key):
                if target is not None and target[0] == 'tests':
                    problems.append(f'{show(key)}: includes {what}, a file of the tests')
                    continue
                if target is not None and folder_of(target) == folder:
                    continue
                if target is None and folder not in folders:
                    problems.append(f'{show(key)}: uses {what} outside '
                                    f'{", ".join(sorted(folders))}')
                elif target is not None and not folders & below[folder]:
                    problems.append(f'{show(key)}: includes {what}, and {folder} does not '
                                    f'reach {folder_of(target)}')
            continue
        if is_helper(key):
            if folder.split('/')[0] == SUPPORT:
                for what, _, target in uses(key):
                    if target and target[0] == 'tests' and not folder_of(target) == SUPPORT:
                        problems.append(f'{show(key)}: includes {what}, and tests/support is '
                                        'the ground floor')
            continue
        if not mirror(key):
            continue
        allowed = {folder} | below[folder]
        for what, folders, target in uses(key):
            if target is not None and target[0] == 'tests' and not mirror(target) \
                    and not is_helper(target):
                problems.append(f'{show(key)}: includes {what}, a test of the whole product '
                                'that nothing includes')
            elif folders is not None and not folders & allowed:
                problems.append(f'{show(key)}: uses {what}, and {folder} does not reach '
                                f'{" or ".join(sorted(folders))}')
            elif folders is None:
                missing = sorted({' or '.join(sorted(f)) for _, f in needs_of(target)
                                  if not f & allowed})
                if missing:
                    problems.append(f'{show(key)}: includes {what}, which needs '
                                    f'{", ".join(missing)}, and {folder} does not reach it')

    # Every cycle, whole: files, components (a header with its source), folders.
    file_edges = {k: {t for _, t in v if t} for k, v in tree.edges.items()}
    for cycle in components(set(tree.files), file_edges):
        problems.append(f'include cycle among files: {", ".join(show(k) for k in cycle)}')

    # A header with its source is one unit: a unit whose files include another unit's header
    # depends on that unit, and no ring of units may close, however the includes are split
    # between the header and the source.
    def unit(key):
        return (key[0], os.path.splitext(key[1])[0])

    unit_edges = {}
    for key, targets in file_edges.items():
        unit_edges.setdefault(unit(key), set()).update(
            unit(t) for t in targets if unit(t) != unit(key))
    for cycle in components(set(unit_edges), unit_edges):
        problems.append('header-and-source units include each other in a cycle: '
                        f'{", ".join(show((a, stem)) for a, stem in cycle)}')

    folder_edges = {}
    for key, targets in file_edges.items():
        node = (key[0], folder_of(key))
        folder_edges.setdefault(node, set()).update(
            (t[0], folder_of(t)) for t in targets if (t[0], folder_of(t)) != node)
    for cycle in components(set(folder_edges), folder_edges):
        names = [f if a == 'src' else f'tests/{f}' for a, f in cycle]
        problems.append(f'include cycle among folders: {", ".join(names)}')
    return problems


def reduced(graph):
    """Each folder with the folders it includes that no other of its includes reaches."""
    below = reach({f: sorted(d) for f, d in graph.items()})
    return {f: sorted(d for d in deps if not any(d in below[o] for o in deps if o != d))
            for f, deps in graph.items()}


def print_graph(tree):
    graph = reduced(real_graph(tree))
    height = {}

    def level(folder):
        if folder not in height:
            height[folder] = 0  # a cycle (which the check reports) ends the climb
            height[folder] = 1 + max((level(d) for d in graph[folder]), default=-1)
        return height[folder]

    for folder in sorted(graph, key=lambda f: (level(f), f)):
        print(f'{folder}: {" ".join(graph[folder])}' if graph[folder] else folder)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('root', help='the checkout (holds src/, tests/ and docs/)')
    parser.add_argument('--layers', help='the file with the layer block')
    parser.add_argument('--print-graph', action='store_true')
    args = parser.parse_args()
    tree = Tree(args.root)
    if args.print_graph:
        print_graph(tree)
        return 0
    declared = read_graph(args.layers or os.path.join(args.root, 'docs', 'architecture.md'))
    problems = check(tree, declared)
    for problem in problems:
        print(problem)
    if problems:
        print(f'{len(problems)} layering problem(s)')
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
