#!/usr/bin/env python3
"""Fails when a source includes against the layer order.

Layers, lowest first: framework/ < app/ < content/ < apps/; a layer includes only itself and the
layers below. Inside framework/ each module includes only itself and modules of a lower level;
the levels are the table of framework/README.md, the one place where the order is written down.
tests/ and bench/ may include anything and are not checked.
"""
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
LAYERS = ["framework", "app", "content", "apps"]
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
# A table row of framework/README.md: | level | `module/` | ...
ROW = re.compile(r"^\|\s*(\d+)\s*\|\s*`([a-z_0-9]+)/`\s*\|")


def module_levels():
    readme = ROOT / "framework" / "README.md"
    levels = {}
    for line in readme.read_text().splitlines():
        m = ROW.match(line)
        if m:
            levels[m.group(2)] = int(m.group(1))
    if not levels:
        sys.exit(f"check-layers: no module table in {readme.relative_to(ROOT)}")
    return levels


def main():
    levels = module_levels()
    problems = []
    files = 0
    for layer in LAYERS:
        for path in sorted((ROOT / layer).rglob("*")):
            if path.suffix not in (".h", ".hpp", ".cpp", ".c") or not path.is_file():
                continue
            files += 1
            rel = path.relative_to(ROOT)
            own_module = rel.parts[1] if layer == "framework" and len(rel.parts) > 2 else None
            if layer == "framework" and own_module not in levels:
                problems.append(f"{rel}: module {own_module or '(none)'}/ is not in framework/README.md")
                continue
            for number, line in enumerate(path.read_text(errors="replace").splitlines(), 1):
                m = INCLUDE.match(line)
                if not m:
                    continue
                target = m.group(1)
                parts = target.split("/")
                if parts[0] not in LAYERS:
                    # A library header in quotes, or one next to the file.
                    if (path.parent / target).exists() and len(parts) > 1:
                        problems.append(f"{rel}:{number}: relative include \"{target}\"; spell it from the root")
                    continue
                where = f"{rel}:{number}: includes \"{target}\""
                if LAYERS.index(parts[0]) > LAYERS.index(layer):
                    problems.append(f"{where}: {parts[0]}/ is above {layer}/")
                    continue
                if layer != "framework" or parts[0] != "framework":
                    continue
                module = parts[1] if len(parts) > 2 else None
                if module not in levels:
                    problems.append(f"{where}: module {module}/ is not in framework/README.md")
                elif module != own_module and levels[module] >= levels[own_module]:
                    problems.append(
                        f"{where}: {module}/ (level {levels[module]}) is not below "
                        f"{own_module}/ (level {levels[own_module]})")
    for p in problems:
        print(p)
    if problems:
        print(f"check-layers: {len(problems)} include(s) against the layer order (see framework/README.md)")
        return 1
    print(f"check-layers: includes of {files} sources follow the layer order")
    return 0


if __name__ == "__main__":
    sys.exit(main())
