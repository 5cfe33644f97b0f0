"""What a user would write with numpy instead of the dialogue
"1 t1 2 t2 3 sum 4 diff 5 prod 6 inter 8":

    python3 numpy_dialogue.py T1 T2 SUM DIFF PROD INTER

Loads both tables with np.loadtxt, which since numpy 1.23 parses in C and
here beats np.fromfile(sep=" ") by about 2x (--loader fromfile times that
one instead; it also takes pairs that span lines, which loadtxt does not),
pairs the points over the common
range by index as tabfunc does, interpolates the sum onto the 0.5 grid with
np.interp and writes each result with np.savetxt(fmt="%g"). Arithmetic is in
float64, as such a user would leave it; the exponents come out with two
digits. Exits 3 when numpy cannot be imported, so that the caller can mark
the figure as skipped.
"""
import sys

try:
    import numpy as np
except ImportError:
    sys.exit(3)


def load(name, loader):
    if loader == "loadtxt":
        with open(name) as f:
            n = int(f.readline())
        # By name rather than through the open file: faster by a quarter.
        pts = np.loadtxt(name, skiprows=1, max_rows=n).reshape(n, 2)
    else:
        v = np.fromfile(name, sep=" ")
        n = int(v[0])
        pts = v[1 : 1 + 2 * n].reshape(n, 2)
    return pts[:, 0], pts[:, 1]


def main(argv):
    loader = "loadtxt"
    if argv[:1] == ["--loader"]:
        loader, argv = argv[1], argv[2:]
    t1, t2, sum_name, diff_name, prod_name, inter_name = argv
    x1, y1 = load(t1, loader)
    x2, y2 = load(t2, loader)

    start = np.trunc(max(x1[0], x2[0]))
    end = np.trunc(min(x1[-1], x2[-1]))
    i1 = int(np.searchsorted(x1, start))
    i2 = int(np.searchsorted(x2, start))
    m = min(len(x1) - i1, len(x2) - i2, int(end - start) + 1)
    x = x1[i1 : i1 + m]
    a = y1[i1 : i1 + m]
    b = y2[i2 : i2 + m]

    s = a + b
    np.savetxt(sum_name, np.column_stack((x, s)), fmt="%g")
    np.savetxt(diff_name, np.column_stack((x, a - b)), fmt="%g")
    np.savetxt(prod_name, np.column_stack((x, a * b)), fmt="%g")
    grid = start + 0.5 * np.arange(int((end - start) / 0.5) + 1)
    np.savetxt(inter_name, np.column_stack((grid, np.interp(grid, x, s))), fmt="%g")


if __name__ == "__main__":
    main(sys.argv[1:])
