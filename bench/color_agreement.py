#!/usr/bin/env python3
"""Colour verdicts of every page of the shared corpus against 40 dpi renderings.

A page is colour in a rendering when at least 0.01% of its pixels, and at least 3, have
channels more than 25/255 apart. Prints each disagreement and the agreement over all
pages both sides could read.

usage: color_agreement.py COLOR_PAGES_BINARY CORPUS_DIR [TOLERANCE [RENDERING]]

RENDERING is how the reference is drawn:
  print   (the default) Ghostscript, as printed: gs -dPrinted -sDEVICE=ppmraw -r40.
          Annotations without the Print flag, or Hidden, are left out, as on paper.
  screen  poppler's pdftoppm -r 40, as a viewer shows the page: it also draws
          annotations that do not print (a link's border without an appearance, say).

With COLOR_AGREEMENT_CACHE set to a folder, the rendered verdicts of each file are kept
there (by the file's SHA-256 and the rendering) and reused by later runs.
"""
import csv
import glob
import json
import os
import subprocess
import sys
import tempfile


def read_ppm(path):
    """Width, height and RGB bytes of a binary PPM (P6, 255), comments allowed."""
    with open(path, "rb") as f:
        data = f.read()
    fields = []
    i = 0
    while len(fields) < 4:
        while data[i:i + 1].isspace():
            i += 1
        if data[i:i + 1] == b"#":
            i = data.index(b"\n", i) + 1
            continue
        j = i
        while not data[j:j + 1].isspace():
            j += 1
        fields.append(data[i:j])
        i = j
    i += 1  # the one white-space byte before the samples
    w, h = int(fields[1]), int(fields[2])
    return w, h, data[i:i + 3 * w * h]


def render(path, tmp, rendering):
    """Renders every page of `path` into `tmp` as p-<page>.ppm; the sorted file names."""
    if rendering == "print":
        command = ["gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-dPrinted",
                   "-sDEVICE=ppmraw", "-r40", "-o", os.path.join(tmp, "p-%06d.ppm"), path]
    else:
        command = ["pdftoppm", "-r", "40", path, os.path.join(tmp, "p")]
    subprocess.run(command, capture_output=True, timeout=300)
    return sorted(glob.glob(os.path.join(tmp, "p-*.ppm")))


def rendered_colour(path):
    w, h, pixels = read_ppm(path)
    r, g, b = pixels[0::3], pixels[1::3], pixels[2::3]
    if r == g == b:
        return False
    need = max(3, 0.0001 * w * h)
    count = 0
    for x, y, z in zip(r, g, b):
        if max(x, y, z) - min(x, y, z) > 25:
            count += 1
            if count >= need:  # the verdict cannot change: the rest is not read
                return True
    return False


def rendered_verdicts(path, sha256, rendering):
    """The colour of each page of `path` in its rendering; None when it timed out."""
    cache = os.environ.get("COLOR_AGREEMENT_CACHE")
    kept = os.path.join(cache, "%s-%s.json" % (sha256, rendering)) if cache else None
    if kept and os.path.exists(kept):
        with open(kept) as f:
            return json.load(f)
    with tempfile.TemporaryDirectory() as tmp:
        try:
            images = render(path, tmp, rendering)
        except subprocess.TimeoutExpired:
            return None
        truths = [rendered_colour(image) for image in images]
    if kept:
        os.makedirs(cache, exist_ok=True)
        with open(kept, "w") as f:
            json.dump(truths, f)
    return truths


def main():
    args = sys.argv[1:]
    if any(a in ("-h", "--help") for a in args):
        print(__doc__.strip())
        sys.exit(0)
    if not 2 <= len(args) <= 4 or any(a.startswith("-") for a in args) or \
            (len(args) == 4 and args[3] not in ("print", "screen")):
        print(__doc__.strip(), file=sys.stderr)
        sys.exit(2)
    binary, corpus = args[0], args[1]
    tolerance = args[2] if len(args) > 2 else "0.05"
    rendering = args[3] if len(args) > 3 else "print"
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
        truths = rendered_verdicts(path, row["sha256"], rendering)
        if truths is None:
            skipped.append((row["path"], "rendering timed out"))
            continue
        if len(truths) != len(verdicts):
            skipped.append((row["path"], "pages: ours %d, rendered %d" % (len(verdicts), len(truths))))
            continue
        for page, truth in enumerate(truths, start=1):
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
    print("reference: %s rendering" % rendering)
    print("pages compared: %d, agree: %d (%.2f%%), disagree: %d, files skipped: %d" %
          (compared, agree, 100.0 * agree / max(compared, 1), compared - agree, len(skipped)))


if __name__ == "__main__":
    main()
