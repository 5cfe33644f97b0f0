#!/usr/bin/env bash
# plot_test.sh PROGRAM SOURCE_DIR: runs the example dialogue with the built
# program in a scratch folder, draws its tables with tools/plot into PNG and
# SVG and checks the images; then checks the refusals.
set -euo pipefail
program=$(realpath "$1")
source_dir=$(realpath "$2")
plot=$source_dir/tools/plot
examples=$source_dir/examples

if ! command -v gnuplot > /dev/null; then
  echo "skipped: gnuplot not found (Debian package gnuplot-nox)"
  exit 77
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

cp "$examples/first.txt" "$examples/second.txt" "$examples/dialogue.txt" .
"$program" < dialogue.txt > /dev/null || fail "the example dialogue ended with status $?"
tables=(first.txt second.txt sum.txt interpolated.txt line.txt)

# Draws the tables into $1; gnuplot must say nothing.
draw() {
  local status=0
  "$plot" "${@:2}" "$1" 2> stderr.txt || status=$?
  [ $status -eq 0 ] || fail "$1: plot ended with status $status"
  [ ! -s stderr.txt ] || fail "$1: plot wrote on stderr: $(head -c 300 stderr.txt)"
  local size
  size=$(wc -c < "$1" 2> /dev/null || echo 0)
  [ "$size" -gt 5000 ] && [ "$size" -lt 1000000 ] || fail "$1: $size bytes"
}

# PNG: the signature, then the IHDR chunk with the size the script asks for.
draw out.png "${tables[@]}"
signature=$(od -An -tx1 -N16 out.png | tr -d ' \n')
[ "$signature" = 89504e470d0a1a0a0000000d49484452 ] || fail "out.png: no PNG signature and IHDR: $signature"
read -r w1 w2 w3 w4 h1 h2 h3 h4 < <(od -An -tu1 -j16 -N8 out.png)
width=$(((w1 << 24) | (w2 << 16) | (w3 << 8) | w4))
height=$(((h1 << 24) | (h2 << 16) | (h3 << 8) | h4))
[ "$width" -eq 800 ] && [ "$height" -eq 500 ] || fail "out.png: ${width}x${height}"

# SVG: well-formed XML with an <svg> root whose text holds each file name
# as its label. A file name with quotes, a backquote, @ and $ is data only.
odd="it's \"odd\" \`touch pwned\` @x \$y.txt"
cp sum.txt "$odd"
draw out.svg "${tables[@]}" "$odd"
[ ! -e pwned ] || fail "a file name ran as a command"
if command -v python3 > /dev/null; then
  python3 - out.svg "${tables[@]}" "$odd" << 'EOF_PY' || fail "out.svg: not the expected SVG"
import sys, xml.etree.ElementTree as ET
root = ET.parse(sys.argv[1]).getroot()
assert root.tag == "{http://www.w3.org/2000/svg}svg", root.tag
text = {"".join(e.itertext()) for e in root.iter("{http://www.w3.org/2000/svg}text")}
missing = [name for name in sys.argv[2:] if name not in text]
assert not missing, missing
EOF_PY
else
  grep -q '^<svg' out.svg && grep -q '^</svg>' out.svg || fail "out.svg: no <svg> root"
fi

# Refusals: one line on stderr, a non-zero status, no image.
printf 'a b c\n' > words.txt
printf '3\n0 1\n1 2\n' > short.txt
refused() {
  local expected=$1 status=0
  shift
  "$@" 2> stderr.txt || status=$?
  [ $status -ne 0 ] || fail "$*: status 0"
  [ "$(cat stderr.txt)" = "$expected" ] || fail "$*: stderr: $(head -c 300 stderr.txt)"
  [ ! -e refused.png ] || fail "$*: wrote refused.png"
}
refused "plot: missing.txt: no such file" "$plot" first.txt missing.txt refused.png
refused 'plot: words.txt: not a table file: line 1 is not "x y", two numbers' \
  "$plot" words.txt refused.png
refused "plot: short.txt: not a table file: the count is more than the file holds" \
  "$plot" short.txt refused.png
refused "plot: refused.pdf: unknown output type: name it .png or .svg" "$plot" first.txt refused.pdf
refused "plot: gnuplot not found: install the Debian package gnuplot-nox" \
  env PATH="$scratch/no-such-folder" "$BASH" "$plot" first.txt refused.png

refused "plot: missing/x.png: cannot be written: its folder does not take a new file" \
  "$plot" first.txt missing/x.png

# --help tells how, on standard output.
status=0
"$plot" --help > help.txt 2> stderr.txt || status=$?
[ $status -eq 0 ] && [ ! -s stderr.txt ] || fail "--help: status $status, stderr $(head -c 300 stderr.txt)"
[ "$(head -n 1 help.txt)" = "usage: plot TABLE... OUTPUT.png|OUTPUT.svg" ] || fail "--help: $(head -n 1 help.txt)"

# A failed run leaves an existing image as it was, and no file of its own.
printf '0 inf\n1 nan\n' > infinite.txt
echo "an older image" > old.png
expect_old() {
  [ "$(cat old.png)" = "an older image" ] || fail "$1: old.png changed"
  ! ls -A | grep -q '\.plot-' || fail "$1: left $(ls -A | grep '\.plot-')"
}
refused "plot: infinite.txt: nothing to draw: none of its 2 points is finite" \
  "$plot" first.txt infinite.txt old.png
expect_old "no finite point"
# gnuplot's own failure, told without the name of the tool's script; like
# gnuplot, the stand-in empties its output (-c SCRIPT OUTPUT ...) first.
mkdir fake
printf '#!/bin/sh\n: > "$3"\necho "\\"work/plot.gp\\" line 20: all points y value undefined!" >&2\nexit 1\n' \
  > fake/gnuplot
chmod +x fake/gnuplot
status=0
PATH="$scratch/fake:$PATH" "$plot" first.txt old.png 2> stderr.txt || status=$?
[ $status -eq 1 ] || fail "failing gnuplot: status $status"
[ "$(cat stderr.txt)" = "plot: old.png: gnuplot could not draw it: all points y value undefined!" ] ||
  fail "failing gnuplot: stderr $(head -c 300 stderr.txt)"
expect_old "failing gnuplot"

# Under a file size limit, at the data (1 KiB: the 401 points of many.txt
# take more) and at the image (8 KiB: the PNG takes more): one line, and the
# old image stays.
seq 0 400 | awk '{ print $1, $1 % 7 }' > many.txt
for limit in "1 many.txt" "8 first.txt"; do
  read -r blocks table <<< "$limit"
  status=0
  (ulimit -f "$blocks" && "$plot" "$table" old.png) 2> stderr.txt || status=$?
  [ $status -eq 1 ] || fail "a limit of $blocks KiB: status $status"
  [ "$(cat stderr.txt)" = "plot: old.png: the image could not be written: File too large" ] ||
    fail "a limit of $blocks KiB: stderr $(head -c 300 stderr.txt)"
  expect_old "a limit of $blocks KiB"
done

# Points that are not finite are left out and counted; the rest is drawn.
printf '0 1\n1 inf\n2 3\n' > gap.txt
"$plot" gap.txt gap.svg 2> stderr.txt || fail "gap.txt: status $?"
[ "$(cat stderr.txt)" = "plot: gap.txt: 1 of 3 points is not finite (inf or nan), not drawn" ] ||
  fail "gap.txt: stderr $(head -c 300 stderr.txt)"

# Markers on a curve of a few points only: one per point and one in the key.
markers() { grep -c "<use xlink:href='#gpPt[0-9]*' transform" "$1" || true; }
draw few.svg first.txt
draw many.svg many.txt
[ "$(markers few.svg)" -eq 12 ] || fail "few.svg: $(markers few.svg) markers for 11 points"
[ "$(markers many.svg)" -eq 0 ] || fail "many.svg: $(markers many.svg) markers on 401 points"

[ $failures -eq 0 ] || exit 1
echo "plot: PNG ${width}x${height}, SVG, refusals: all as expected"
