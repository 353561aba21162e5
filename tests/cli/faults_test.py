#!/usr/bin/env python3
"""vlqunzip when the world goes wrong: every failure told, nothing lost, no
crash and no hang.

Usage: faults_test.py GROUP --exe PATH [--wine WINE_RUN]

Groups:
  diskfull   a target folder on a small tmpfs: the entry that does not fit is
             reported as a write error and removed, the entries around it are
             whole; a small archive declaring gigabytes stops at the full disk
  readonly   a read-only target folder, and an existing file on a read-only
             file system with and without -o: a clear error, nothing lost
  shapes     archives that lie: a FIFO, a folder or a device named as the
             archive; 2 GiB and more of sparse archive whose offsets pass the
             signed 32-bit line; a local header inside another entry's data;
             data that inflates to gigabytes more than its header declares
  signal     SIGINT and SIGTERM in the middle of an entry: the run stops, the
             cut file is removed, the status says how it ended

Mounting needs root; where it is refused the group is skipped (exit 77)
saying why. Archives are made here, record by record.
"""
import argparse
import contextlib
import json
import os
import resource
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cli_test as base  # noqa: E402
from checks import CHECKS, check  # noqa: E402
from cli_test import events_of  # noqa: E402
from zipwriter import Entry, Sparse, crc32, deflate, write_zip, zip_bytes  # noqa: E402

SKIPPED = 77


class Tool(base.Tool):
    """Runs vlqunzip without the comparison runs of the other CLI tests: their
    copy of the target folder would not lie on the mounted file system."""

    def prepare_twins(self, args, cwd):
        return None

    def raw(self, args, cwd, stdin=None, timeout=300):
        cmd = ([self.wine] if self.wine else []) + [self.exe] + args
        p = subprocess.run(cmd, cwd=cwd, input=stdin, capture_output=True, timeout=timeout)
        return p.returncode, p.stdout.decode("utf-8", "replace"), p.stderr.decode("utf-8", "replace")


class Skip(Exception):
    pass


@contextlib.contextmanager
def tmpfs(path, size, readonly=False):
    """A tmpfs of `size` mounted at path for the block, unmounted after it."""
    os.makedirs(path, exist_ok=True)
    options = "size=%s" % size + (",ro" if readonly else "")
    r = subprocess.run(["mount", "-t", "tmpfs", "-o", options, "tmpfs", path], capture_output=True, text=True)
    if r.returncode != 0:
        raise Skip("cannot mount a tmpfs here (%s)" % (r.stderr.strip() or "mount exit %d" % r.returncode))
    try:
        yield path
    finally:
        subprocess.run(["umount", "-l", path], capture_output=True)


def remount(path, how):
    subprocess.run(["mount", "-o", "remount," + how, path], check=True, capture_output=True)


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)
    return path


def read(path):
    with open(path, "rb") as f:
        return f.read()


def zeros_stream(mib):
    """Raw deflate data of `mib` MiB of zero bytes, made from one flushed MiB
    repeated: a full flush makes each piece independent of the ones before."""
    return deflate(bytes(1 << 20), final=False) * mib + b"\x03\x00"  # an empty final block ends the stream


def zeros_entry(name, mib):
    """An entry inflating to `mib` MiB of zeros, made in a moment; its CRC is left 0."""
    return Entry(name, method=8, packed=zeros_stream(mib), crc=0, size=mib << 20)


def errors(events):
    return [(e["ECode"], os.path.basename(e["FN"].replace("\\", "/"))) for e in events_of(events, "OnError")]


def ends(events):
    return [(os.path.basename(e["FN"].replace("\\", "/")), e["CRC_PASS"]) for e in events_of(events, "OnEnd")]


def group_diskfull(tool, work):
    small, after = os.urandom(3000), b"after the full disk"
    big = os.urandom(3 << 20)  # random, so deflating it leaves it as large
    for method in (0, 8):
        what = "method %d" % method
        archive = write(os.path.join(work, "full%d.zip" % method),
                        zip_bytes([Entry("small.bin", small, method), Entry("sub/big.bin", big, method),
                                   Entry("after.txt", after, method)])[0])
        with tmpfs(os.path.join(work, "mnt%d" % method), "1m") as target:
            rc, ev, err = tool.trace(["-d", target, archive], work)
            check(rc == 1, "%s: exit 1 (got %d: %s)" % (what, rc, err.strip()))
            check(errors(ev) == [(25136, "big.bin")], "%s: 25136 for the entry that does not fit: %s" % (what, errors(ev)))
            check(ends(ev) == [("small.bin", True), ("big.bin", False), ("after.txt", True)],
                  "%s: only the entry that does not fit fails: %s" % (what, ends(ev)))
            check(read(os.path.join(target, "small.bin")) == small, "%s: the entry before it is whole" % what)
            check(not os.path.exists(os.path.join(target, "sub", "big.bin")), "%s: the cut file is removed" % what)
            check(read(os.path.join(target, "after.txt")) == after, "%s: the entry after it is whole" % what)
            # What a person sees: the write error, once, and no line saying it was extracted.
            shutil.rmtree(os.path.join(target, "sub"))
            os.remove(os.path.join(target, "small.bin"))
            os.remove(os.path.join(target, "after.txt"))
            rc, out, err = tool.run(["-d", target, archive], work)
            lines = [l for l in err.splitlines() if "big.bin" in l]
            check(rc == 1 and len(lines) == 1 and "cannot write the file" in lines[0],
                  "%s: one plain line for the full disk: %r" % (what, err))
            check("big.bin" not in out, "%s: the cut entry is not shown as extracted: %r" % (what, out))

    # A small archive declaring and inflating to 3 GiB (past the signed
    # 32-bit line): the run stops at the full disk, in a moment.
    gib3 = 3 << 10
    archive = write(os.path.join(work, "bomb.zip"),
                    zip_bytes([zeros_entry("zeros.bin", gib3), Entry("after.txt", after)])[0])
    check(os.path.getsize(archive) < 4 << 20, "the 3 GiB bomb is a small archive")
    with tmpfs(os.path.join(work, "mntbomb"), "2m") as target:
        started = time.time()
        rc, ev, err = tool.trace(["--events=OnError,OnEnd", "-d", target, archive], work)
        print("diskfull: 3 GiB bomb onto 2 MB ended in %.2f s" % (time.time() - started))
        check(rc == 1 and errors(ev) == [(25136, "zeros.bin")], "bomb: 25136 (rc %d, %s)" % (rc, errors(ev)))
        check(not os.path.exists(os.path.join(target, "zeros.bin")), "bomb: the cut file is removed")
        check(read(os.path.join(target, "after.txt")) == after, "bomb: the entry after it is whole")


def group_readonly(tool, work):
    archive = write(os.path.join(work, "ro.zip"),
                    zip_bytes([Entry("keep.txt", b"new contents"), Entry("sub/deeper.txt", b"deeper")])[0])
    # A read-only target folder: nothing can be made, each entry says so.
    with tmpfs(os.path.join(work, "rofolder"), "1m", readonly=True) as target:
        rc, ev, err = tool.trace(["-d", target, archive], work)
        check(rc == 1 and errors(ev) == [(25235, "keep.txt"), (25235, "deeper.txt")],
              "read-only folder: 25235 for each entry (rc %d, %s)" % (rc, errors(ev)))
        check(ends(ev) == [("keep.txt", False), ("deeper.txt", False)], "read-only folder: no entry passes")
        check(os.listdir(target) == [], "read-only folder: nothing made")
        rc, _, err = tool.run(["-d", target, archive], work)
        check(rc == 1 and err.count("cannot create the file") == 2, "read-only folder: plain words: %r" % err)

    # An existing file on a file system that turned read-only.
    with tmpfs(os.path.join(work, "rofile"), "1m") as target:
        kept = write(os.path.join(target, "keep.txt"), b"old contents")
        remount(target, "ro")
        rc, ev, err = tool.trace(["-o", "-d", target, archive], work)
        check(rc == 1 and (25235, "keep.txt") in errors(ev), "-o onto a read-only file: 25235 (%s)" % errors(ev))
        check(read(kept) == b"old contents", "-o onto a read-only file: its contents intact")
        rc, ev, err = tool.trace(["-d", target, archive], work)
        check(not [e for e in events_of(ev, "OnBegin") if e["FN"].endswith("keep.txt")],
              "without -o the existing file is passed over")
        check(read(kept) == b"old contents", "without -o: its contents intact")
        remount(target, "rw")

    # A file with the read-only attribute (write bits off): with -o replaced,
    # the attribute cleared first; without -o kept.
    folder = os.path.join(work, "attr")
    os.makedirs(folder)
    kept = write(os.path.join(folder, "keep.txt"), b"old contents")
    os.chmod(kept, stat.S_IREAD)
    rc, _, err = tool.run(["-q", "-d", folder, archive], work)
    check(rc == 0 and read(kept) == b"old contents", "read-only file kept without -o (rc %d: %s)" % (rc, err))
    rc, _, err = tool.run(["-q", "-o", "-d", folder, archive], work)
    check(rc == 0 and read(kept) == b"new contents", "read-only file replaced with -o (rc %d: %s)" % (rc, err))


def group_signal(tool, work):
    """A stop asked for while an entry is being written: the run ends at once
    with 128 + the signal, the cut file is removed, every file left is whole."""
    first, last = b"first entry", b"last entry"
    mib = 512
    archive = write(os.path.join(work, "slow.zip"),
                    zip_bytes([Entry("first.txt", first), zeros_entry("zeros.bin", mib), Entry("last.txt", last)])[0])
    for sig, args in ((signal.SIGINT, ["--trace", "--events=OnBegin,OnEnd,OnError"]), (signal.SIGTERM, [])):
        what = signal.Signals(sig).name
        out = os.path.join(work, "out-" + what)
        cut = os.path.join(out, "zeros.bin")
        p = subprocess.Popen([tool.exe] + args + ["-d", out, archive], stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE)
        deadline = time.time() + 60
        while time.time() < deadline and p.poll() is None:
            try:
                if os.path.getsize(cut) > 1 << 20:
                    break
            except OSError:
                pass
            time.sleep(0.001)
        check(p.poll() is None, "%s: the run was still writing when signalled" % what)
        p.send_signal(sig)
        try:
            stdout, stderr = p.communicate(timeout=10)
        except subprocess.TimeoutExpired:
            p.kill()
            stdout, stderr = p.communicate()
            check(False, "%s: the run ends at once" % what)
        check(p.returncode == 128 + sig, "%s: exit %d (got %d)" % (what, 128 + sig, p.returncode))
        check(not os.path.exists(cut), "%s: the cut file is removed" % what)
        left = sorted(os.listdir(out))
        if args:
            # One engine, in archive order: the entry before the cut one is done.
            check(left in (["first.txt"], ["first.txt", "last.txt"]), "%s: only whole files left: %s" % (what, left))
        else:
            # Workers take entries side by side: a small one may not have begun yet.
            check(set(left) <= {"first.txt", "last.txt"}, "%s: only whole files left: %s" % (what, left))
        for name, data in (("first.txt", first), ("last.txt", last)):
            if name in left:
                check(read(os.path.join(out, name)) == data, "%s: %s is whole" % (what, name))
        if args:
            events = [json.loads(l) for l in stdout.decode().splitlines()]
            check(ends(events) == [("first.txt", True), ("zeros.bin", False)] and events[-1]["event"] == "Result",
                  "%s: the events say the same: %s" % (what, events[-3:]))
        else:
            check(b"interrupted" in stderr, "%s: said in words: %r" % (what, stderr))


def group_shapes(tool, work):
    # Named as the archive, what is no regular file is refused at once: a FIFO
    # used to keep the program waiting in open for a writer that never came.
    fifo = os.path.join(work, "pipe.zip")
    os.mkfifo(fifo)
    for path, words in ((fifo, "no regular file"), (work, "a folder"), (os.devnull, "no regular file")):
        for args in ([], ["--trace"], ["--detect"]):
            try:
                rc, out, err = tool.raw(args + [path], work, timeout=20)
            except subprocess.TimeoutExpired:
                check(False, "%s %s: no wait" % (" ".join(args), path))
                continue
            if args == ["--detect"]:
                check(rc == 0 and json.loads(out)["ArcType"] == "atFileOpenErr", "--detect %s: %r" % (path, out))
            elif args:
                # The engine itself refuses it, so a component's host hears the same.
                check(rc == 2 and '"ECode":25242' in out, "--trace %s refused by the engine: %r" % (path, out))
            else:
                # Windows knows no FIFOs, and Wine shows them and devices as files it cannot read.
                said = words if not tool.wine or words == "a folder" else "not a ZIP archive"
                check(rc == 2 and said in err, "%s: refused in words (rc %d: %r)" % (path, rc, err))

    # 2 GiB and more, sparse: the second entry, the directory and the end
    # record lie past the signed 32-bit line (plain 32-bit fields, no Zip64).
    gap, after = (1 << 31) + 4096, b"beyond 2 GiB"
    big = os.path.join(work, "big.zip")
    with open(big, "wb") as f:
        directory = write_zip(f, [Entry("gap.bin", Sparse(gap), crc=0), Entry("after.txt", after)]).central
    size = os.path.getsize(big)
    rc, out, _ = tool.raw(["--detect", big], work)
    d = json.loads(out) if rc == 0 else {}
    check(d == {"ArcType": "atZip", "ArchiveStart": directory, "ArchiveSize": size, "HeadFlag": 25},
          "2 GiB archive detected without a wrap: %s" % d)
    rc, out, err = tool.raw(["-l", big], work)
    check(rc == 0 and "%d  " % gap in out and "%d  " % (gap + len(after)) in out, "2 GiB archive listed: %r" % out)
    rss_before = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
    rc, ev, err = tool.trace(["-d", os.path.join(work, "bigout"), big, "after.txt"], work)
    rss = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
    check(rc == 0 and ends(ev) == [("after.txt", True)], "entry past 2 GiB extracted (rc %d, %s)" % (rc, ends(ev)))
    check(read(os.path.join(work, "bigout", "after.txt")) == after, "entry past 2 GiB: its bytes")
    if not tool.wine:
        check(rss < 200 * 1024, "no allocation of the archive's size (peak %d kB, before %d kB)" % (rss, rss_before))

    # A local header inside another entry's data, named by the directory: the
    # bytes are extracted once, under the name met first; the other is reported.
    inner_name, inner_data = b"inner.txt", b"hidden inside"
    inner_zip, where = zip_bytes([Entry(inner_name, inner_data)])
    inner = inner_zip[:where.central]
    outer_data = b"o" * 100 + inner + b"o" * 100
    outer_name = b"outer.bin"
    at = 30 + len(outer_name) + 100
    named_inside = Entry(inner_name, inner_data, central_only=True, offset=at)
    nested = write(os.path.join(work, "nested.zip"), zip_bytes([Entry(outer_name, outer_data), named_inside])[0])
    out = os.path.join(work, "nestedout")
    rc, ev, _ = tool.trace(["-d", out, nested], work)
    check(rc == 1 and ends(ev) == [("outer.bin", True)] and errors(ev) == [(25108, "inner.txt")],
          "header inside another entry's data: reported, not extracted (rc %d, %s, %s)" % (rc, ends(ev), errors(ev)))
    check(sorted(os.listdir(out)) == ["outer.bin"], "header inside another entry: only the outer file")

    # Data that inflates to 3 GiB behind a header that declares 1000 bytes:
    # 1000 bytes are written, the overrun is reported, and the decoder stops
    # at once instead of inflating the rest.
    overrun = Entry("zeros.bin", method=8, packed=zeros_stream(3 << 10), crc=crc32(bytes(1000)), size=1000)
    bomb = write(os.path.join(work, "overrun.zip"), zip_bytes([overrun])[0])
    out = os.path.join(work, "overrunout")
    started = time.time()
    rc, ev, _ = tool.trace(["-d", out, bomb], work)
    print("shapes: 3 GiB overrun stopped after %.2f s" % (time.time() - started))
    check(rc == 1 and errors(ev) == [(25109, "zeros.bin")], "overrun reported (rc %d, %s)" % (rc, errors(ev)))
    # The CRC was made for the 1000 bytes: the entry fails all the same.
    check(ends(ev) == [("zeros.bin", False)], "an overrun entry does not pass: %s" % ends(ev))
    check(os.path.getsize(os.path.join(out, "zeros.bin")) == 1000, "no more than the declared size written")
    progress = [e for e in events_of(ev, "OnProgress") if e["ProgressByFile"] > 0]
    check(len(progress) == 1, "the decoder stops at the first block past the size: %d blocks" % len(progress))


GROUPS = ["diskfull", "readonly", "signal", "shapes"]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("group", choices=GROUPS)
    ap.add_argument("--exe", required=True)
    ap.add_argument("--wine")
    a = ap.parse_args()
    tool = Tool(a.exe, a.wine)
    work = tempfile.mkdtemp(prefix="vlqfaults-")
    try:
        globals()["group_" + a.group](tool, work)
    except Skip as s:
        print("%s: skipped: %s" % (a.group, s))
        return SKIPPED
    finally:
        base.remove_tree(work)
    return CHECKS.summary(a.group)


if __name__ == "__main__":
    sys.exit(main())
