#!/usr/bin/env python3
"""Holds every #include "X/..." of src/ to the layer order of src/layers.txt.

A file of layer L may include headers of L and of the layers listed before L,
never of one listed after it; a folder of src/ missing from the list is an
error too. Programs (apps/), tests, benchmarks and fuzz targets sit above every
layer and are not checked. Prints each wrong-way include with file and line;
exit status 1 if there is one.

    scripts/check-layers.py [REPOSITORY]
"""
import pathlib
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def read_layers(path):
    layers = []
    for line in path.read_text(encoding='utf-8').splitlines():
        line = line.split('#', 1)[0].strip()
        if line:
            layers.append(line.split()[0])
    return layers


def layer_of(relative, layers):
    """The longest listed folder that holds the path, or None."""
    best = None
    for layer in layers:
        if relative == layer or relative.startswith(layer + '/'):
            if best is None or len(layer) > len(best):
                best = layer
    return best


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else '.').resolve()
    src = root / 'src'
    layers = read_layers(src / 'layers.txt')
    rank = {layer: index for index, layer in enumerate(layers)}
    faults = []
    for path in sorted(src.rglob('*')):
        if path.suffix not in ('.h', '.cpp', '.def') or not path.is_file():
            continue
        relative = path.relative_to(src).as_posix()
        own = layer_of(relative, layers)
        if own is None:
            faults.append(f'src/{relative}: folder not listed in src/layers.txt')
            continue
        for number, line in enumerate(path.read_text(encoding='utf-8').splitlines(), 1):
            match = INCLUDE.match(line)
            if not match or '/' not in match.group(1):
                continue
            included = layer_of(match.group(1), layers)
            if included is None:
                faults.append(f'src/{relative}:{number}: includes "{match.group(1)}", '
                              'of no layer of src/layers.txt')
            elif rank[included] > rank[own]:
                faults.append(f'src/{relative}:{number}: includes "{match.group(1)}": '
                              f'{own} may not include {included}, a higher layer')
    for fault in faults:
        print(f'check-layers: {fault}')
    if faults:
        return 1
    print(f'check-layers: {len(layers)} layers, every include goes down')
    return 0


if __name__ == '__main__':
    sys.exit(main())
