#!/usr/bin/env python3
"""Writes the split a shop would script with pikepdf: one process, the source opened once.

usage: split_pikepdf.py SOURCE PLAN OUTDIR

PLAN is a text file with one output per line: the output's file name, a tab, and its
1-based page numbers separated by spaces (in output order).
"""
import os
import sys


def main():
    # -h/--help prints the usage; an argument that begins with '-' is never a path.
    args = sys.argv[1:]
    if any(a in ("-h", "--help") for a in args):
        print(__doc__)
        return 0
    if len(args) != 3 or any(a.startswith("-") for a in args):
        print(__doc__, file=sys.stderr)
        return 2
    import pikepdf  # only once there is work: --help needs no pikepdf

    source, plan, outdir = args
    with pikepdf.open(source) as pdf:
        with open(plan, encoding="utf-8") as lines:
            for line in lines:
                name, pages = line.rstrip("\n").split("\t")
                out = pikepdf.new()
                for n in pages.split():
                    out.pages.append(pdf.pages[int(n) - 1])
                out.save(os.path.join(outdir, name))
    return 0


if __name__ == "__main__":
    sys.exit(main())
