#!/usr/bin/env python3
"""Colour verdicts of every page of the shared corpus against 40 dpi renderings.

A page is colour in a rendering (poppler's pdftoppm -r 40) when at least 0.01% of its
pixels, and at least 3, have channels more than 25/255 apart. Prints each disagreement
and the agreement over all pages both sides could read.

usage: color_agreement.py COLOR_PAGES_BINARY CORPUS_DIR [TOLERANCE]
"""
import csv
import glob
import os
import subprocess
import sys
import tempfile


def rendered_colour(path):
    with open(path, "rb") as f:
        data = f.read()
    # P6\n<w> <h>\n255\n
    parts = data.split(b"\n", 3)
    w, h = (int(x) for x in parts[1].split())
    pixels = parts[3]
    r, g, b = pixels[0::3], pixels[1::3], pixels[2::3]
    if r == g == b:
        return False
    count = 0
    for x, y, z in zip(r, g, b):
        if max(x, y, z) - min(x, y, z) > 25:
            count += 1
    return count >= 3 and count >= 0.0001 * w * h


def main():
    args = sys.argv[1:]
    if any(a in ("-h", "--help") for a in args):
        print(__doc__.strip())
        sys.exit(0)
    if not 2 <= len(args) <= 3 or any(a.startswith("-") for a in args):
        print(__doc__.strip(), file=sys.stderr)
        sys.exit(2)
    binary, corpus = args[0], args[1]
    tolerance = sys.argv[3] if len(sys.argv) > 3 else "0.05"
    rows = list(csv.DictReader(open(os.path.join(corpus, "index.tsv")), delimiter="\t"))
    compared = agree = 0
    skipped = []
    disagreements = []
    for row in rows:
        if not row["pages_lib"].isdigit():
            continue
        path = os.path.join(corpus, row["path"])
        ours = subprocess.run([binary, "-t", tolerance, path], capture_output=True, text=True)
        verdicts = {}
        for line in ours.stdout.splitlines():
            fields = line.split("\t")
            verdicts[int(fields[1])] = fields[2] == "Yes"
        with tempfile.TemporaryDirectory() as tmp:
            try:
                subprocess.run(["pdftoppm", "-r", "40", path, os.path.join(tmp, "p")],
                               capture_output=True, timeout=300)
            except subprocess.TimeoutExpired:
                skipped.append((row["path"], "pdftoppm timed out"))
                continue
            images = sorted(glob.glob(os.path.join(tmp, "p-*.ppm")))
            if len(images) != len(verdicts):
                skipped.append((row["path"], "pages: ours %d, rendered %d" % (len(verdicts), len(images))))
                continue
            for image in images:
                page = int(image.rsplit("-", 1)[1].split(".")[0])
                truth = rendered_colour(image)
                compared += 1
                if verdicts.get(page) == truth:
                    agree += 1
                else:
                    disagreements.append((row["path"], page, verdicts.get(page), truth))
    for path, page, ours, truth in disagreements:
        print("disagree\t%s\tpage %d\tours %s\trendering %s" %
              (path, page, "colour" if ours else "b&w", "colour" if truth else "b&w"))
    for path, why in skipped:
        print("skipped\t%s\t%s" % (path, why))
    print("pages compared: %d, agree: %d (%.2f%%), disagree: %d, files skipped: %d" %
          (compared, agree, 100.0 * agree / max(compared, 1), compared - agree, len(skipped)))


if __name__ == "__main__":
    main()
