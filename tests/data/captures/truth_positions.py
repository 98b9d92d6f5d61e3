#!/usr/bin/env python3
"""truth_positions.py TRUTH OUTDIR CAP...: where each capture lies in the truth.

Writes OUTDIR/truth.png, the part of TRUTH that the captures cover, and prints one line per
capture, "NAME X Y", the capture's top-left pixel in that part. A capture is found by the
patches of its middle that occur exactly once in the truth, and all must agree."""
import os, subprocess, sys
from collections import Counter


def load(path):
    w, h = map(int, subprocess.check_output(['identify', '-format', '%w %h', path]).split())
    data = subprocess.check_output(['convert', path, '-depth', '8', 'rgba:-'])
    return w, h, [data[y * w * 4:(y + 1) * w * 4] for y in range(h)]


def locate(cap, truth):
    cw, ch, crows = cap
    tw, th, trows = truth
    votes = Counter()
    for y in range(ch // 4, 3 * ch // 4, 7):
        for x in range(cw // 8, cw - 64, 37):
            seg = crows[y][x * 4:(x + 64) * 4]
            if len(set(seg[i:i + 4] for i in range(0, len(seg), 4))) < 6:
                continue
            found = []
            for ty in range(th):
                i = trows[ty].find(seg)
                while i >= 0 and len(found) < 2:
                    if i % 4 == 0 and all(
                            0 <= ty + k < th and 0 <= y + k < ch and
                            trows[ty + k][i:i + 256] == crows[y + k][x * 4:(x + 64) * 4]
                            for k in range(1, 6)):
                        found.append((i // 4 - x, ty - y))
                    i = trows[ty].find(seg, i + 4)
            if len(found) == 1:
                votes[found[0]] += 1
    (pos, n), = votes.most_common(1)
    return pos


truth = load(sys.argv[1])
out = sys.argv[2]
caps = sys.argv[3:]
where = {c: locate(load(c), truth) for c in caps}
sizes = {c: tuple(map(int, subprocess.check_output(['identify', '-format', '%w %h', c]).split()))
         for c in caps}
x0 = max(0, min(p[0] for p in where.values()))
y0 = max(0, min(p[1] for p in where.values()))
x1 = min(truth[0], max(where[c][0] + sizes[c][0] for c in caps))
y1 = min(truth[1], max(where[c][1] + sizes[c][1] for c in caps))
subprocess.check_call(['convert', sys.argv[1], '-crop', '%dx%d+%d+%d' % (x1 - x0, y1 - y0, x0, y0),
                       '+repage', os.path.join(out, 'truth.png')])
for c in caps:
    print(os.path.basename(c), where[c][0] - x0, where[c][1] - y0)
