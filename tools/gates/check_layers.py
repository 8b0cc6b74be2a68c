#!/usr/bin/env python3
"""Fails when an #include runs up the layers, when two headers include each other (or two
source files each include the other's header), or when a system library's headers are
included outside the folder that wraps that library.

The layers are read from docs/architecture.md (the block between "<!-- layers -->" and
"<!-- /layers -->"): one line per layer, bottom first, each naming the folders under src/
that form it. A folder may include its own files and folders of lower layers; folders of
one layer never include each other.

Usage: check_layers.py <source root> [--layers <file>]
"""
import argparse
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]', re.M)

# Headers of the libraries each platform folder wraps, and the folders allowed to use them.
WRAPPED = [
    (re.compile(r'^(xcb|X11)/'), {'platform/x11'}, 'X11'),
    (re.compile(r'^pulse/'), {'platform/audio'}, 'the sound server'),
    (re.compile(r'^(libav|libsw)'), {'media', 'image', 'platform/camera'}, 'FFmpeg'),
    (re.compile(r'^opencv2/'), {'platform/vision'}, 'OpenCV'),
    (re.compile(r'^(linux/|sys/ioctl\.h$)'), {'platform/camera'}, 'device'),
    (re.compile(r'^systemd/'), {'platform/session'}, 'systemd'),
]


def read_layers(path):
    text = open(path, encoding='utf-8').read()
    match = re.search(r'<!-- layers -->(.*?)<!-- /layers -->', text, re.S)
    if not match:
        sys.exit(f'{path}: no "<!-- layers -->" block')
    layers = {}
    lines = [l.strip('` \t') for l in match.group(1).splitlines()]
    for index, line in enumerate(l for l in lines if l and not l.startswith('```')):
        for folder in line.split():
            layers[folder] = index
    return layers


def sources(src):
    for root, _, files in os.walk(src):
        for name in sorted(files):
            if name.endswith(('.h', '.cpp')):
                path = os.path.join(root, name)
                yield os.path.relpath(path, src), open(path, encoding='utf-8', errors='replace').read()


def check(src, layers):
    problems = []
    unit_edges = set()
    for rel, text in sources(src):
        folder = os.path.dirname(rel)
        if folder not in layers:
            problems.append(f'{rel}: folder "{folder}" is in no layer')
            continue
        for kind, name in INCLUDE.findall(text):
            if kind == '<':
                for pattern, allowed, what in WRAPPED:
                    if pattern.match(name) and folder not in allowed:
                        problems.append(f'{rel}: includes {what} header <{name}> outside '
                                        f'{", ".join(sorted(allowed))}')
                continue
            if not os.path.exists(os.path.join(src, name)):
                continue
            target = os.path.dirname(name)
            base, extension = os.path.splitext(rel)
            unit_edges.add((base, extension, os.path.splitext(name)[0]))
            if target == folder:
                continue
            if target not in layers:
                problems.append(f'{rel}: includes "{name}" from a folder in no layer')
            elif layers[target] > layers[folder]:
                problems.append(f'{rel}: includes "{name}", a layer above "{folder}"')
            elif layers[target] == layers[folder]:
                problems.append(f'{rel}: includes "{name}" from "{target}", a folder of its '
                                'own layer')
    for a, extension, b in sorted(unit_edges):
        if a < b and (b, extension, a) in unit_edges:
            problems.append(f'{a}{extension} and {b}{extension} include each other')
    return problems


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('root', help='the checkout (holds src/ and docs/architecture.md)')
    parser.add_argument('--layers', help='the file with the layer block')
    args = parser.parse_args()
    layers = read_layers(args.layers or os.path.join(args.root, 'docs', 'architecture.md'))
    problems = check(os.path.join(args.root, 'src'), layers)
    for problem in problems:
        print(problem)
    if problems:
        print(f'{len(problems)} layering problem(s)')
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
