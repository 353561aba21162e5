#!/usr/bin/env bash
# Builds the benchmark corpus (never inside the work tree's sources).
#
#   bench/make_corpus.sh [OUT_DIR]        default: build/bench-corpus
#
# tree/        about 150 MB of files every Debian machine has (programs, shared
#              libraries, documentation, zone data, licences), picked in sorted
#              order up to the cap, plus 50 MB of fixed-seed synthetic data
#              (word text and random bytes), so two runs on one machine image
#              give the same corpus
# deflate.zip  the tree packed by Info-ZIP zip -9
# stored.zip   the tree packed by zip -0
# single.zip   one file of 100 MB (the tree's bytes, concatenated), zip -9
# deflate-enc.zip, stored-enc.zip
#              the tree packed by zip -9 -P and zip -0 -P (traditional
#              encryption, password in CORPUS_PASSWORD below)
# single-stored-enc.zip
#              single.zip's file, zip -0 -P: the decipher loop with no per-file
#              cost around it
#
# A corpus already built is kept (missing archives are added); delete OUT_DIR
# to rebuild it.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=${1:-$here/../build/bench-corpus}
mkdir -p "$out"
out=$(cd "$out" && pwd)
CORPUS_PASSWORD=corpus-secret

add_encrypted() {
  # Info-ZIP writes encrypted entries with data descriptors: the check byte is
  # the time's high byte, as for most encrypted archives in use.
  [[ -f "$out/deflate-enc.zip" ]] || (cd "$out" && zip -9 -r -q -P "$CORPUS_PASSWORD" deflate-enc.zip tree)
  [[ -f "$out/stored-enc.zip" ]] || (cd "$out" && zip -0 -r -q -P "$CORPUS_PASSWORD" stored-enc.zip tree)
  if [[ ! -f "$out/single-stored-enc.zip" ]]; then
    rm -rf "$out/big" && mkdir -p "$out/big"
    unzip -q "$out/single.zip" -d "$out/big"
    (cd "$out/big" && zip -0 -q -P "$CORPUS_PASSWORD" ../single-stored-enc.zip single.bin)
    rm -rf "$out/big"
  fi
}

if [[ -f "$out/single.zip" ]]; then
  add_encrypted
  echo "corpus ready in $out"
  exit 0
fi
rm -rf "$out/tree" "$out"/*.zip
mkdir -p "$out/tree/system" "$out/tree/synthetic"

echo "collecting system files..."
python3 - "$out/tree/system" <<'PY'
import os, shutil, sys
dest = sys.argv[1]
cap = 150 * 1024 * 1024
roots = ["/usr/bin", "/usr/lib/x86_64-linux-gnu", "/usr/share/doc", "/usr/share/man/man1",
         "/usr/share/zoneinfo", "/usr/share/common-licenses", "/usr/lib/x86_64-linux-gnu/perl-base"]
# Each root gets an equal share first; what a small root leaves goes to the
# others in a second pass.
copied = set()
total = 0
for share in (cap // len(roots), cap):
    for root in roots:
        taken = 0
        for dirpath, dirs, files in os.walk(root):
            dirs.sort()
            for f in sorted(files):
                src = os.path.join(dirpath, f)
                if src in copied or os.path.islink(src) or not os.path.isfile(src):
                    continue
                size = os.path.getsize(src)
                if size > 8 * 1024 * 1024 or taken + size > share or total + size > cap:
                    continue
                rel = os.path.relpath(src, "/")
                os.makedirs(os.path.join(dest, os.path.dirname(rel)), exist_ok=True)
                try:
                    shutil.copyfile(src, os.path.join(dest, rel))
                except OSError:
                    continue
                copied.add(src)
                taken += size
                total += size
print("system files: %.1f MB" % (total / 1e6))
PY

echo "writing synthetic data..."
python3 - "$out/tree/synthetic" <<'PY'
import os, random, sys
dest = sys.argv[1]
rng = random.Random(20261216)
words = ["".join(rng.choice("etaoinshrdlucmfwypvbgkjqxz") for _ in range(rng.randint(1, 9))) for _ in range(5000)]
for i in range(5):
    with open(os.path.join(dest, "text%d.txt" % i), "w") as f:
        n = 0
        while n < 5 * 1024 * 1024:
            line = " ".join(rng.choice(words) for _ in range(rng.randint(4, 14))) + "\n"
            f.write(line)
            n += len(line)
for i in range(5):
    with open(os.path.join(dest, "random%d.bin" % i), "wb") as f:
        f.write(rng.randbytes(5 * 1024 * 1024))
PY

echo "packing..."
(cd "$out" && zip -9 -r -q deflate.zip tree && zip -0 -r -q stored.zip tree)
mkdir -p "$out/big"
python3 - "$out/tree" "$out/big/single.bin" <<'PY'
import os, sys
left = 100 * 1024 * 1024
with open(sys.argv[2], "wb") as out:
    for dirpath, dirs, files in sorted(os.walk(sys.argv[1])):
        dirs.sort()
        for f in sorted(files):
            if left <= 0:
                break
            with open(os.path.join(dirpath, f), "rb") as src:
                data = src.read(left)
            out.write(data)
            left -= len(data)
PY
(cd "$out/big" && zip -9 -q ../single.zip single.bin)
rm -rf "$out/big"
add_encrypted
du -sh "$out/tree" "$out"/*.zip
