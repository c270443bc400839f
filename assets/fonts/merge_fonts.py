#!/usr/bin/env python3
"""Merge the per-subset web fonts of each weight into one TrueType file.

Qt picks one file per family and weight, so a family split into Arabic and
Latin subsets would lose one script to fallback fonts. Usage:
    merge_fonts.py <node_modules/@fontsource> <output dir>
"""
import glob
import os
import sys
import tempfile

from fontTools.merge import Merger
from fontTools.ttLib import TTFont

FAMILIES = {
    # package: (output name, subsets in merge order)
    "cairo": ("Cairo", ["arabic", "latin", "latin-ext"]),
    "orbitron": ("Orbitron", ["latin"]),
    "material-icons": ("MaterialIcons", ["latin"]),
    "material-icons-round": ("MaterialIconsRound", ["latin"]),
}


def main():
    src, out = sys.argv[1], sys.argv[2]
    os.makedirs(out, exist_ok=True)
    for package, (name, subsets) in FAMILIES.items():
        files = glob.glob(os.path.join(src, package, "files", f"{package}-{subsets[0]}-*-normal.woff"))
        weights = sorted({int(os.path.basename(f).split("-")[-2]) for f in files})
        if not weights:
            sys.exit(f"no font files found for {package} in {src}")
        for weight in weights:
            parts = [os.path.join(src, package, "files", f"{package}-{s}-{weight}-normal.woff")
                     for s in subsets]
            parts = [p for p in parts if os.path.exists(p)]
            with tempfile.TemporaryDirectory() as tmp:
                plain = []
                for i, p in enumerate(parts):
                    font = TTFont(p)
                    font.flavor = None
                    path = os.path.join(tmp, f"{i}.ttf")
                    font.save(path)
                    plain.append(path)
                merged = Merger().merge(plain) if len(plain) > 1 else TTFont(plain[0])
                merged.save(os.path.join(out, f"{name}-{weight}.ttf"))


if __name__ == "__main__":
    main()
