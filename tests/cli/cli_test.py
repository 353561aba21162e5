#!/usr/bin/env python3
"""End-to-end checks of vlqunzip against archives made by other tools.

Usage: cli_test.py GROUP --exe PATH [--wine WINE_RUN]

Groups:
  peers     stored archives made by Info-ZIP zip -0, Python's zipfile (with and
            without data descriptors) and 7-Zip extract byte for byte as
            Info-ZIP unzip extracts them, with every CRC checked
  fixtures  every archive of the fixture collection is classified and walked,
            and its stored entries are extracted, without a crash
  zipslip   names that climb out of the target folder stay inside it
  edges     --detect and --trace values for the edge cases of detection,
            the walk, selection, overwriting and progress
  modern    JAR, ODF and Finder-made archives give unzip's tree, empty folders
            included; cut, overlapping and oversized entries are reported
  passwords traditionally encrypted archives (the fixture collection's, and
            ones made by Info-ZIP zip -P and 7-Zip) extract as unzip -P
            extracts them; -P order, --ask-password from input lines, the
            prompt on a terminal without echo, the reports of a wrong
            password, and no password ever shown
  people    -l, -v and -t against unzip -l, -v and -t on the fixture collection
            (names, sizes, CRCs, the verdict per entry); test mode writes
            nothing; the messages of a usage error, a missing archive, a file
            that is no archive and a damaged entry
  legacy    every shrunk, reduced and imploded entry of the fixture collection
            extracts with a good CRC, byte for byte as Info-ZIP unzip or 7-Zip
            extracts it (reduced ones, which neither decodes, are checked by
            their CRC here as well); damaged ones report their decoder's error
  zip64     Zip64 archives from Python's zipfile, Info-ZIP zip and 7-Zip, by
            the central directory and by the local headers
  zip64big  an archive and an entry of more than 4 GiB (slow: label nightly)

Archives are made at test time with the peer tools. Under --wine the Windows
build runs through the Wine wrapper; paths are handed over as POSIX paths,
which Wine resolves through its Z: drive.
"""
import argparse
import errno
import json
import os
import re
import shutil
import stat
import subprocess
import sys
import tempfile
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from checks import CHECKS, check  # noqa: E402
from fixture_passwords import PASSWORDS  # noqa: E402
from zipwriter import Entry, Sparse, crc32, write_zip, zip_bytes  # noqa: E402

FIXTURES = None  # set from --fixtures


# Options whose next argument is their value, never an option.
VALUE_OPTIONS = ("-d", "-P", "--disk-script", "--jobs")


class Tool:
    """Runs vlqunzip. Every run that extracts or tests is made once more with
    --jobs 1, which must give the same exit status, lines and tree; a traced
    run (always serial) twice more, with the default number of workers and with
    --jobs 1, whose tree and status must be the traced run's too."""

    def __init__(self, exe, wine):
        self.exe = exe
        self.wine = wine
        # Under Wine, where every start costs, a traced run is compared with
        # one run with the default workers (its tree and status); the lines of
        # both kinds of run are compared natively.
        self.traced_twins = not wine
        self.compared = 0
        self.twin_root = None

    def raw(self, args, cwd, stdin=None):
        cmd = ([self.wine] if self.wine else []) + [self.exe] + args
        p = subprocess.run(cmd, cwd=cwd, input=stdin, capture_output=True, timeout=300)
        return p.returncode, p.stdout.decode("utf-8", "replace"), p.stderr.decode("utf-8", "replace")

    def run(self, args, cwd, stdin=None):
        twins = self.prepare_twins(args, cwd)
        result = self.raw(args, cwd, stdin)
        if twins:
            self.check_twins(args, cwd, stdin, twins, result, None)
        return result

    def trace(self, args, cwd, stdin=None):
        twins = self.prepare_twins(args, cwd)
        rc, out, err = self.raw(["--trace"] + args, cwd, stdin)
        events = []
        for line in out.splitlines():
            try:
                events.append(json.loads(line))
            except ValueError:
                check(False, "trace line is not JSON: %r (args %s)" % (line, args))
        if twins:
            self.check_twins(args, cwd, stdin, twins, None, rc)
        return rc, events, err

    def detect(self, path, cwd, window=None):
        args = ["--detect"] + (["--comment-window=%d" % window] if window is not None else []) + [path]
        rc, out, err = self.run(args, cwd)
        check(rc == 0, "--detect %s exits 0 (got %d: %s)" % (path, rc, err.strip()))
        try:
            return json.loads(out)
        except ValueError:
            check(False, "--detect %s prints JSON: %r" % (path, out))
            return {}

    @staticmethod
    def switches(args):
        """The one-letter switches and the long options of a command line, and its -d value."""
        letters, longs, target, i = set(), set(), None, 0
        while i < len(args):
            a = args[i]
            if a in VALUE_OPTIONS:
                if a == "-d" and i + 1 < len(args):
                    target = args[i + 1]
                i += 2
                continue
            if a.startswith("--"):
                longs.add(a.split("=")[0])
            elif a.startswith("-") and len(a) > 1:
                letters.update(a[1:])
            i += 1
        return letters, longs, target

    def prepare_twins(self, args, cwd):
        """The output folders of the two comparison runs, holding what the
        given run's folder holds before it runs; None when the run neither
        extracts nor tests, or extracts into the current folder."""
        letters, longs, target = self.switches(args)
        if letters & set("lvh") or longs & {"--detect", "--help", "--trace", "--events", "--jobs"}:
            return None
        if target is None and "t" not in letters:
            return None
        if target is None:
            return {"target": None}
        given = os.path.join(cwd, target)
        twins = {"target": target}
        # Away from the test's own folders, which some tests search for strays.
        if self.twin_root is None:
            self.twin_root = tempfile.mkdtemp(prefix="vlqtwins-")
        for kind in ("default", "one"):
            folder = os.path.join(self.twin_root, kind)
            remove_tree(folder)
            if os.path.isdir(given):
                shutil.copytree(given, folder, symlinks=True)
            twins[kind] = folder
        return twins

    def cleanup(self):
        if self.twin_root is not None:
            remove_tree(self.twin_root)

    def check_twins(self, args, cwd, stdin, twins, given, traced_rc):
        target = twins["target"]

        def moved(folder):
            if target is None:
                return args
            out = list(args)
            out[len(out) - 1 - out[::-1].index("-d") + 1] = folder
            return out

        def seen(result, folder):
            rc, out, err = result
            err = "".join(l for l in err.splitlines(True) if not l.startswith("wine:"))
            if target is not None:
                # As given, and in the engine's form that a question shows.
                for form in {folder, folder.replace("/", "\\")}:
                    out, err = out.replace(form, "<out>"), err.replace(form, "<out>")
            return rc, out, err

        what = "vlqunzip %s" % " ".join(args)
        if given is not None:
            given = seen(given, target)
        else:  # traced: the default run is made here, into a folder of its own
            given = seen(self.raw(moved(twins.get("default")), cwd, stdin), twins.get("default"))
            if target is not None:
                check(tree_of(os.path.join(cwd, twins["default"])) == tree_of(os.path.join(cwd, target)),
                      "%s: the tree of the traced run" % what)
            check(given[0] == traced_rc, "%s: the status of the traced run (%d, %d)\n%s" % (what, given[0], traced_rc,
                                                                                    given[2][-600:]))
            if not self.traced_twins:
                self.compared += 1
                return
        one = seen(self.raw(["--jobs", "1"] + moved(twins.get("one")), cwd, stdin), twins.get("one"))
        check(one == given, "%s: --jobs 1 says what the default says\n  %r\n  %r" % (what, one, given))
        if target is not None:
            mine = twins["default"] if traced_rc is not None else target
            check(tree_of(os.path.join(cwd, twins["one"])) == tree_of(os.path.join(cwd, mine)),
                  "%s: --jobs 1 makes the tree the default makes" % what)
        self.compared += 1


def remove_tree(path):
    """Removes a folder whatever the modes of what is in it."""
    for dirpath, dirs, names in os.walk(path):
        for n in dirs + names:
            try:
                os.chmod(os.path.join(dirpath, n), stat.S_IRWXU)
            except OSError:
                pass
    if os.path.isdir(path):
        os.chmod(path, stat.S_IRWXU)
    shutil.rmtree(path, ignore_errors=True)


def crashed(rc):
    # A signal (negative) or a Windows exception code is a crash; 0-2 are the tool's answers.
    return rc not in (0, 1, 2)


def files_under(root):
    found = {}
    for dirpath, _, names in os.walk(root):
        for n in names:
            full = os.path.join(dirpath, n)
            found[os.path.relpath(full, root)] = full
    return found


def same_tree(a, b, what):
    fa, fb = files_under(a), files_under(b)
    check(sorted(fa) == sorted(fb), "%s: same files (%s vs %s)" % (what, sorted(fa), sorted(fb)))
    for rel in set(fa) & set(fb):
        with open(fa[rel], "rb") as x, open(fb[rel], "rb") as y:
            check(x.read() == y.read(), "%s: %s identical" % (what, rel))


def write_tree(root):
    """A small tree with folders, an empty file, a binary file larger than
    several output blocks, and a name with spaces."""
    os.makedirs(os.path.join(root, "docs", "sub"))
    data = {
        "readme.txt": b"hello\r\n",
        "empty.dat": b"",
        "docs/a b.txt": b"spaces in the name\n" * 50,
        "docs/sub/big.bin": os.urandom(200_000),
        "docs/sub/text.txt": bytes(range(256)) * 40,
    }
    for rel, content in data.items():
        with open(os.path.join(root, rel), "wb") as f:
            f.write(content)
    return data


class NonSeekable:
    """A write-only stream: zipfile then writes data descriptors (bit 3)."""
    def __init__(self, f):
        self.f = f

    def write(self, b):
        return self.f.write(b)

    def flush(self):
        self.f.flush()

    def tell(self):
        raise OSError("not seekable")

    def seekable(self):
        return False


def python_zip(path, src, descriptors):
    with open(path, "wb") as raw:
        target = NonSeekable(raw) if descriptors else raw
        with zipfile.ZipFile(target, "w", zipfile.ZIP_STORED) as z:
            for rel in sorted(files_under(src)):
                z.write(os.path.join(src, rel), rel.replace(os.sep, "/"))
    if descriptors:
        with zipfile.ZipFile(path) as z:
            check(all(i.flag_bits & 8 for i in z.infolist()), "python stream zip has data descriptors")


def group_peers(tool, work):
    src = os.path.join(work, "src")
    write_tree(src)
    makers = {
        "infozip": lambda p: subprocess.run(["zip", "-0", "-q", "-r", p, "."], cwd=src, check=True),
        "python": lambda p: python_zip(p, src, False),
        "python-dd": lambda p: python_zip(p, src, True),
        "7zip": lambda p: subprocess.run(["7z", "a", "-tzip", "-mx0", "-bd", "-bso0", p, "."], cwd=src, check=True),
    }
    for name, make in makers.items():
        archive = os.path.join(work, name + ".zip")
        make(archive)
        ref = os.path.join(work, name + "-unzip")
        subprocess.run(["unzip", "-q", archive, "-d", ref], check=True)
        out = os.path.join(work, name + "-vlq")
        rc, events, err = tool.trace(["-d", out, archive], work)
        check(rc == 0, "%s: exit 0 (got %d: %s)" % (name, rc, err.strip()))
        ends = [e for e in events if e.get("event") == "OnEnd"]
        check(len(ends) == 5 and all(e["CRC_PASS"] for e in ends), "%s: five entries with good CRCs" % name)
        check(events[-1] == {"event": "Result", "Count": 5}, "%s: result count 5 (%s)" % (name, events[-1:]))
        same_tree(ref, out, name)
        # Human output: one line per entry and a total.
        out2 = os.path.join(work, name + "-human")
        rc, text, _ = tool.run(["-d", out2, archive], work)
        lines = text.splitlines()
        check(rc == 0 and len([l for l in lines if "extracted:" in l]) == 5, "%s: one line per entry" % name)


def fixture_files():
    for dirpath, _, names in os.walk(FIXTURES):
        for n in sorted(names):
            if n not in ("SHA256SUMS", "SOURCES.md"):
                yield os.path.join(dirpath, n)


def group_fixtures(tool, work):
    count = 0
    for i, path in enumerate(fixture_files()):
        count += 1
        if not tool.wine:
            # Under Wine every start costs a second; the run below classifies the file as well.
            info = tool.detect(path, work)
            check("ArcType" in info, "%s classified" % path)
        sandbox = os.path.join(work, "f%03d" % i)
        out = os.path.join(sandbox, "out")
        os.makedirs(out)
        rc, events, err = tool.trace(["-o", "-P", "a", "--ask-password=", "-d", out, path], sandbox)
        check(not crashed(rc), "%s: no crash (rc %d, %s)" % (path, rc, err.strip()[-200:]))
        check(events and events[-1].get("event") in ("Result", "Exception"), "%s: run ends with a result" % path)
        outside = [p for p in files_under(sandbox) if not p.startswith("out" + os.sep)]
        check(not outside, "%s: nothing written outside the target (%s)" % (path, outside))
        stored_entries_match(path, out, events)
        shutil.rmtree(sandbox, ignore_errors=True)
    check(count > 90, "fixture collection found (%d files)" % count)


def stored_entries_match(path, out, events):
    """Stored, unencrypted entries whose CRC the engine accepted hold the bytes
    Python's zipfile reads for the same stored name."""
    try:
        z = zipfile.ZipFile(path)
        infos = z.infolist()
    except Exception:
        return
    names = [i.filename for i in infos]
    begun = {e["FN"].replace("\\", "/").lower(): e for e in events if e.get("event") == "OnEnd" and e["CRC_PASS"]}
    for info in infos:
        if info.compress_type != zipfile.ZIP_STORED or info.flag_bits & 1 or info.is_dir():
            continue
        name = info.filename.replace("\\", "/")
        if ".." in name.split("/") or not name.isascii() or names.count(info.filename) > 1:
            continue
        match = [fn for fn in begun if fn.endswith("/out/" + name.lower())]
        if not match:
            continue
        try:
            expected = z.read(info)
        except Exception:
            continue
        local = os.path.join(out, *name.split("/"))
        if os.path.isfile(local):
            with open(local, "rb") as f:
                check(f.read() == expected, "%s: stored entry %s extracted as zipfile reads it" % (path, name))


def group_zipslip(tool, work):
    archives = []
    for sub in ("snyk-zip-slip", "node-stream-zip", "perl-archive-zip", "rubyzip", "yauzl"):
        for path in fixture_files():
            rel = os.path.relpath(path, FIXTURES)
            if rel.startswith(sub) and ("slip" in rel or "evil" in rel or "dotdot" in rel or "traversal" in rel
                                        or "path" in rel):
                archives.append(path)
    # Hand-made climbing names, as extractors are attacked with them.
    made = os.path.join(work, "climb.zip")
    names = ["../evil1.txt", "..\\evil2.txt", "a/../../evil3.txt", "C:..\\evil4.txt", "/evil5.txt",
             "a/./../../../evil6.txt"]
    with zipfile.ZipFile(made, "w", zipfile.ZIP_STORED) as z:
        for n in names:
            info = zipfile.ZipInfo("x")
            info.filename = n  # kept as given: ZipInfo would turn "\\" into "/" on Windows only
            z.writestr(info, b"climbing " + n.encode())
    archives.append(made)
    check(len(archives) >= 8, "zip-slip archives found (%d)" % len(archives))
    for i, path in enumerate(archives):
        sandbox = os.path.join(work, "s%02d" % i)
        out = os.path.join(sandbox, "deep", "out")
        os.makedirs(out)
        rc, events, err = tool.trace(["-o", "-d", out, path], os.path.join(sandbox, "deep"))
        check(not crashed(rc), "%s: no crash (rc %d)" % (path, rc))
        everything = files_under(sandbox)
        outside = [p for p in everything if not p.startswith(os.path.join("deep", "out") + os.sep)]
        check(not outside, "%s: nothing outside the target (%s)" % (path, outside))
        for e in events:
            if e.get("event") == "OnBegin":
                fn = e["FN"].replace("\\", "/")
                check("/../" not in fn and not fn.endswith("/.."), "%s: output path %s has no .." % (path, fn))
    # The hand-made ones all land inside, under their last name.
    inside = files_under(os.path.join(work, "s%02d" % (len(archives) - 1), "deep", "out"))
    got = sorted(os.path.basename(p) for p in inside)
    check(got == ["evil%d.txt" % k for k in range(1, 7)], "climbing names extracted inside: %s" % got)


def events_of(events, name):
    return [e for e in events if e.get("event") == name]


def group_edges(tool, work):
    """What the tool adds to the engine, whose own tests check the walk: the
    --detect JSON, the exit statuses and messages, and the options that
    answer the engine's questions."""
    def write(name, data):
        p = os.path.join(work, name)
        with open(p, "wb") as f:
            f.write(data)
        return p

    two = [Entry("readme.txt", b"hello\r\n"), Entry("docs/a.txt", b"a" * 300)]
    z, where = zip_bytes(two, comment=b"c" * 2000)
    d = tool.detect(write("c2000.zip", z), work, 2000)
    check(d == {"ArcType": "atZip", "ArchiveStart": where.central, "ArchiveSize": len(z), "HeadFlag": 25},
          "2000-byte comment: %s" % d)
    z, _ = zip_bytes(two, comment=b"c" * 2001)
    c2001 = write("c2001.zip", z)
    d = tool.detect(c2001, work, 2000)
    check(d == {"ArcType": "atZip", "ArchiveStart": 0, "ArchiveSize": len(z), "HeadFlag": 16}, "2001-byte comment: %s" % d)
    # The question a local-header walk raises: extracted by default, nothing with --corrupt-header=cancel.
    rc, _, _ = tool.run(["--comment-window=2000", "-d", os.path.join(work, "o2001"), c2001], work)
    check(rc == 0 and sorted(tree_of(os.path.join(work, "o2001"))) == ["docs/", "docs/a.txt", "readme.txt"],
          "2001-byte comment: the local walk extracts both (rc %d)" % rc)
    rc, _, _ = tool.run(["--comment-window=2000", "--corrupt-header=cancel", "-d", os.path.join(work, "o2001c"),
                         c2001], work)
    check(rc == 0 and not tree_of(os.path.join(work, "o2001c")), "--corrupt-header=cancel extracts nothing (rc %d)" % rc)

    z, _ = zip_bytes(two, prefix=b"\0" * 100, offsets_count_prefix=False)
    d = tool.detect(write("zeros.zip", z), work)
    check(d.get("ArcType") == "atZip" and d.get("ArchiveStart") == 100 and d.get("HeadFlag") == 17,
          "100 leading zeros: %s" % d)

    z, _ = zip_bytes(two)
    d = tool.detect(write("stub.exe", b"MZ" + b"\0" * (15770 - 2) + z), work)
    check(d.get("ArcType") == "atZipExe" and d.get("ArchiveStart") == 15770 and d.get("HeadFlag") == 16,
          "stub of 15 770 bytes: %s" % d)
    for name in ("a.jar", "B.JAR", "c.JaR"):
        d = tool.detect(write(name, z), work)
        check(d.get("ArcType") == "atJar", "%s is atJar: %s" % (name, d))
    check(tool.detect(write("f19.bin", b"a" * 19), work).get("ArcType") == "atFileOpenErr", "19-byte file")
    check(tool.detect(write("f20.bin", b"abcdefghijklmnopqrst"), work).get("ArcType") == "atUnknown", "20-byte file")
    tar_dir = os.path.join(work, "tarsrc")
    os.makedirs(tar_dir)
    write("tarsrc/a.txt", b"x" * 1000)
    subprocess.run(["tar", "cf", os.path.join(work, "a.tar"), "a.txt"], cwd=tar_dir, check=True)
    check(tool.detect(os.path.join(work, "a.tar"), work).get("ArcType") == "atTar", "tar archive is atTar")

    # A 300-byte name: Windows paths end at 260 characters, so under Wine
    # that entry alone fails to open, is reported, and the run says so.
    long_name = "d" * 100 + "/" + "e" * 100 + "/" + "f" * 94 + ".txt"
    z, _ = zip_bytes([Entry(long_name, b"long"), Entry("after.txt", b"after")])
    rc, _, _ = tool.run(["-d", os.path.join(work, "olong"), write("long.zip", z)], work)
    check(rc == (1 if tool.wine else 0), "300-byte name: exit %d (got %d)" % (1 if tool.wine else 0, rc))
    check(os.path.isfile(os.path.join(work, "olong", "after.txt")), "the entry after a 300-byte name")

    # A pattern without folder selects the top-level readme only.
    z, _ = zip_bytes([Entry("docs/readme.txt", b"inner"), Entry("readme.txt", b"top"), Entry("x.txt", b"x")])
    rc, _, _ = tool.run(["-d", os.path.join(work, "osel"), write("sel.zip", z), "readme.txt"], work)
    check(rc == 0 and tree_of(os.path.join(work, "osel")) == {"readme.txt": b"top"}, "readme.txt selects the top one")
    # A folder part may be written with either separator, as -l shows the names.
    for pattern in ("docs/*.txt", "docs\\readme.txt"):
        out = os.path.join(work, "osel2")
        remove_tree(out)
        rc, _, _ = tool.run(["-d", out, write("sel.zip", z), pattern], work)
        files = {k: v for k, v in tree_of(out).items() if v is not None}
        check(rc == 0 and files == {"docs/readme.txt": b"inner"}, "%s selects docs/readme.txt: %s" % (pattern, files))

    # A read-only existing output file is replaced with -o.
    z, _ = zip_bytes([Entry("ro.txt", b"new content")])
    ro_dir = os.path.join(work, "oro")
    os.makedirs(ro_dir)
    ro = write("oro/ro.txt", b"old")
    os.chmod(ro, stat.S_IREAD)
    rc, _, _ = tool.run(["-o", "-d", ro_dir, write("ro.zip", z)], work)
    with open(ro, "rb") as f:
        check(rc == 0 and f.read() == b"new content", "read-only output replaced (rc %d)" % rc)
    # Without -o and without a terminal to ask on, existing files are kept.
    with open(ro, "wb") as f:
        f.write(b"kept")
    rc, _, _ = tool.run(["-d", ro_dir, os.path.join(work, "ro.zip")], work)
    with open(ro, "rb") as f:
        check(rc == 0 and f.read() == b"kept", "existing file kept without -o (rc %d)" % rc)

    # Exit statuses: a bad CRC or a damaged record is 1, a refused archive 2 with its message.
    z, _ = zip_bytes([Entry("bad.txt", b"\x8fayload", crc=crc32(b"payload"))])
    rc, _, _ = tool.run(["-d", os.path.join(work, "obad"), write("bad.zip", z)], work)
    check(rc == 1, "bad CRC exits 1 (got %d)" % rc)
    z, _ = zip_bytes(two + [Entry("last.txt", b"last")])
    z = bytearray(z)
    second = z.find(b"PK\x03\x04", 4)
    z[second:second + 4] = b"XXXX"
    rc, _, _ = tool.run(["-d", os.path.join(work, "olocal"), write("local.zip", bytes(z))], work)
    check(rc == 1 and [k for k in sorted(tree_of(os.path.join(work, "olocal"))) if not k.endswith("/")]
          == ["last.txt", "readme.txt"],
          "an overwritten local header exits 1, the entries around it extracted (rc %d)" % rc)
    rc, ev, _ = tool.trace([os.path.join(work, "f20.bin")], work)
    check(rc == 2 and ev[-1] == {"event": "Exception",
                                  "Message": "Invalid or unsupported archive type for this operation"},
          "unknown file exits 2: %s" % ev[-1:])
    rc, ev, _ = tool.trace([""], work)
    check(rc == 2 and ev[-1] == {"event": "Exception", "Message": "File not found"}, "empty name: %s" % ev[-1:])
    rc, _, _ = tool.run(["--bogus", "x.zip"], work)
    check(rc == 2, "wrong command line exits 2")


def tree_of(root):
    """Files with their bytes and folders (ending in "/"), relative to root."""
    found = {}
    for dirpath, dirs, names in os.walk(root):
        for d in dirs:
            found[os.path.relpath(os.path.join(dirpath, d), root).replace(os.sep, "/") + "/"] = None
        for n in names:
            with open(os.path.join(dirpath, n), "rb") as f:
                found[os.path.relpath(os.path.join(dirpath, n), root).replace(os.sep, "/")] = f.read()
    return found


def zip_entries(path, entries, stream=False):
    """[(name, data or None for a folder, create_system, external_attr, method)] through zipfile."""
    with open(path, "wb") as raw:
        with zipfile.ZipFile(NonSeekable(raw) if stream else raw, "w") as z:
            for name, data, system, attr, method in entries:
                info = zipfile.ZipInfo(name, (2020, 5, 17, 10, 20, 30))
                info.create_system = system
                info.external_attr = attr
                info.compress_type = method
                z.writestr(info, data or b"")
    return path


def group_modern(tool, work):
    """Archives as today's tools write them: folder entries without the DOS
    folder bit, empty folders, and the damage a trusted extractor must report
    rather than pass off as success."""
    S, D = zipfile.ZIP_STORED, zipfile.ZIP_DEFLATED
    unix_dir, unix_file = (0o40755 << 16), (0o100644 << 16)
    styles = {
        # The jar tool and java.util.zip: MS-DOS host, attributes 0, folders stored.
        "app.jar": ([("META-INF/", None, 0, 0, S), ("META-INF/MANIFEST.MF", b"Manifest-Version: 1.0\r\n\r\n", 0, 0, D),
                     ("com/", None, 0, 0, S), ("com/example/", None, 0, 0, S),
                     ("com/example/App.class", b"\xca\xfe\xba\xbe" + b"\0" * 300, 0, 0, D),
                     ("com/example/resources/", None, 0, 0, S)], False),
        # LibreOffice: the stored mimetype first, empty configuration folders.
        "sheet.ods": ([("mimetype", b"application/vnd.oasis.opendocument.spreadsheet", 0, 0, S),
                       ("Configurations2/", None, 0, 0, S), ("Configurations2/accelerator/", None, 0, 0, S),
                       ("Configurations2/toolbar/", None, 0, 0, S), ("Thumbnails/", None, 0, 0, S),
                       ("content.xml", b"<office:document-content/>" * 40, 0, 0, D),
                       ("META-INF/manifest.xml", b"<manifest:manifest/>", 0, 0, D)], False),
        # Finder's Compress: Unix modes, streamed with data descriptors, resource forks aside.
        "finder.zip": ([("Folder/", None, 3, unix_dir, S), ("Folder/notes.txt", b"notes\n" * 100, 3, unix_file, D),
                        ("Folder/Empty/", None, 3, unix_dir, S), ("__MACOSX/", None, 3, unix_dir, S),
                        ("__MACOSX/Folder/", None, 3, unix_dir, S),
                        ("__MACOSX/Folder/._notes.txt", b"\0\x05\x16\x07" + b"\0" * 60, 3, unix_file, D)], True),
    }
    for name, (entries, stream) in styles.items():
        archive = zip_entries(os.path.join(work, name), entries, stream)
        ref, out = os.path.join(work, name + "-unzip"), os.path.join(work, name + "-vlq")
        subprocess.run(["unzip", "-q", archive, "-d", ref], check=True)
        rc, events, err = tool.trace(["-d", out, archive], work)
        files = [e for e in entries if e[1] is not None]
        check(rc == 0, "%s: exit 0 (got %d: %s)" % (name, rc, err.strip()))
        check(len(events_of(events, "OnBegin")) == len(files), "%s: events for the files only" % name)
        want, got = tree_of(ref), tree_of(out)
        check(want == got, "%s: the tree unzip makes (%s vs %s)" % (name, sorted(want), sorted(got)))

    def write(name, data):
        p = os.path.join(work, name)
        with open(p, "wb") as f:
            f.write(data)
        return p

    def verdicts(name, data, what, peer_agrees=True):
        """Our exit status and trace, beside unzip's exit status where unzip
        notices the damage (it writes an entry past its declared size)."""
        p = write(name, data)
        rc, ev, _ = tool.trace(["-o", "-d", os.path.join(work, name + "-out"), p], work)
        if peer_agrees:
            peer = subprocess.run(["unzip", "-o", "-qq", p, "-d", os.path.join(work, name + "-peer")],
                                  capture_output=True).returncode
            check(peer != 0, "%s: unzip calls it damaged too (rc %d)" % (what, peer))
        check(rc == 1, "%s: exit 1 (got %d)" % (what, rc))
        return ev, os.path.join(work, name + "-out")

    entries = [Entry("a.txt", b"one"), Entry("b.txt", b"two"), Entry("c.txt", b"three")]
    three, where = zip_bytes(entries)
    third = where.local[2]
    ev, _ = verdicts("cut.zip", three[:third + 10], "archive cut inside its third local header")
    check([(e["ECode"], e["MsgEx"]) for e in events_of(ev, "OnError")] == [(25108, "offset %d" % third)],
          "cut archive: the bad header and its offset in the trace: %s" % events_of(ev, "OnError"))
    check(events_of(ev, "OnError")[:1] and events_of(ev, "OnError")[0]["FN"].endswith("cut.zip"),
          "cut archive: reported under the archive's name")
    check(len([e for e in events_of(ev, "OnEnd") if e["CRC_PASS"]]) == 2, "cut archive: the first two extracted")

    moved, _ = zip_bytes([Entry("a.txt", b"one", offset=5_000_000)] + entries[1:])
    ev, out = verdicts("offset.zip", moved, "local-header offset past the end")
    check([(e["ECode"], e["FN"]) for e in events_of(ev, "OnError")] == [(25108, "a.txt")],
          "bad offset reported with the entry's name: %s" % events_of(ev, "OnError"))
    check(sorted(tree_of(out)) == ["b.txt", "c.txt"], "bad offset: the other entries extracted")

    bomb, _ = zip_bytes([Entry("bomb.bin", bytes(range(256)) * 400, method=8, size=256)])
    ev, out = verdicts("bomb.zip", bomb, "entry larger than it declares", peer_agrees=False)
    check(os.path.getsize(os.path.join(out, "bomb.bin")) == 256, "declared size caps the output")
    check([e["ECode"] for e in events_of(ev, "OnError")] == [25109], "cap reported as a bad block")

    twin, _ = zip_bytes([Entry("one.txt", b"same"), Entry("two.txt", b"same", offset=0)])
    ev, out = verdicts("twin.zip", twin, "two records for one local header")
    check(sorted(tree_of(out)) == ["one.txt"] and [e["FN"] for e in events_of(ev, "OnError")] == ["two.txt"],
          "overlap reported, not extracted twice: %s" % sorted(tree_of(out)))


def encrypted_entries(path):
    """(name, method) of the encrypted file entries with plain, unique, safe names."""
    try:
        infos = zipfile.ZipFile(path).infolist()
    except Exception:
        return []
    names = [i.filename for i in infos]
    picked = []
    for i in infos:
        n = i.filename.replace("\\", "/")
        if not i.flag_bits & 1 or i.is_dir() or ".." in n.split("/") or not n.isascii() or names.count(i.filename) > 1:
            continue
        picked.append((n, i.compress_type))
    return picked


def ends_by_name(events):
    return {e["FN"].replace("\\", "/").split("/out/", 1)[-1]: e["CRC_PASS"] for e in events_of(events, "OnEnd")}


def no_password_shown(secret, texts, what):
    shown = [t for t in texts if secret in t]
    check(not shown, "%s: the password never appears in the output" % what)


def refused_passwords(archive, count):
    """`count` wrong passwords that the check byte of the archive's first
    encrypted entry refuses, as Python's zipfile checks it."""
    refused = []
    with zipfile.ZipFile(archive) as z:
        first = next(i for i in z.infolist() if i.flag_bits & 1)
        n = 0
        while len(refused) < count:
            candidate = "wrong%d" % n
            n += 1
            try:
                z.open(first, pwd=candidate.encode()).close()
            except RuntimeError:
                refused.append(candidate)
    return refused


def compare_with_unzip(tool, archive, password, entries, box, what, extra=(), distinctive=False):
    """vlqunzip -P password extracts every entry of `entries` (names) that unzip
    -P extracts, byte for byte, with a good CRC. A distinctive password (one
    that no name or message contains) is also looked for in the output."""
    os.makedirs(box, exist_ok=True)
    ref, out = os.path.join(box, "unzip"), os.path.join(box, "out")
    subprocess.run(["unzip", "-qq", "-o", "-P", password, archive, "-d", ref], capture_output=True)
    rc, events, err = tool.trace(["-o", "-P", password] + list(extra) + ["-d", out, archive], box)
    check(not crashed(rc), "%s: no crash (rc %d)" % (what, rc))
    if distinctive:
        no_password_shown(password, [json.dumps(events), err], what)
    ends = ends_by_name(events)
    compared = 0
    for name in entries:
        expected = os.path.join(ref, *name.split("/"))
        if not os.path.isfile(expected):
            continue
        compared += 1
        mine = os.path.join(out, *name.split("/"))
        check(ends.get(name) is True, "%s: %s passes its CRC (%s)" % (what, name, ends.get(name)))
        with open(expected, "rb") as a:
            same = os.path.isfile(mine) and open(mine, "rb").read() == a.read()
        check(same, "%s: %s identical to unzip -P" % (what, name))
    return compared


def group_passwords(tool, work):
    # Every encrypted archive of the collection: the known password extracts
    # what unzip extracts; a wrong one leaves no entry claiming success.
    seen = compared = 0
    for i, path in enumerate(fixture_files()):
        entries = [n for n, method in encrypted_entries(path) if method in (0, 8)]
        if not entries:
            continue
        seen += 1
        box = os.path.join(work, "x%03d" % i)
        os.makedirs(box)
        password = PASSWORDS.get(os.path.basename(path))
        if password:
            compared += compare_with_unzip(tool, path, password, entries, box, path)
        wrong_out = os.path.join(box, "wrong", "out")
        rc, events, _ = tool.trace(["-o", "-P", "not-the-password", "--ask-password", "-d", wrong_out, path], box,
                                   stdin=b"")
        check(not crashed(rc) and rc != 0, "%s: wrong password exits 1 (rc %d)" % (path, rc))
        ends = ends_by_name(events)
        check(not any(ends.get(n) for n in entries), "%s: no encrypted entry claims success" % path)
        codes = [e["ECode"] for e in events_of(events, "OnError")]
        check(26522 in codes or 25151 in codes, "%s: the wrong password is reported (%s)" % (path, codes))
    check(seen >= 12 and compared >= 25, "encrypted fixtures found (%d archives, %d entries)" % (seen, compared))

    # Archives made here: Info-ZIP (data descriptors, the time's check byte)
    # and 7-Zip (the CRC's check byte), deflated and stored.
    src = os.path.join(work, "src")
    data = write_tree(src)
    secret = "s3cret pass"
    makers = {
        "zip-deflate": ["zip", "-q", "-r", "-P", secret],
        "zip-stored": ["zip", "-q", "-r", "-0", "-P", secret],
        "7z-deflate": ["7z", "a", "-tzip", "-p" + secret, "-mem=ZipCrypto", "-bd", "-bso0"],
        "7z-stored": ["7z", "a", "-tzip", "-p" + secret, "-mem=ZipCrypto", "-mx0", "-bd", "-bso0"],
    }
    names = sorted(n.replace(os.sep, "/") for n in data)
    for maker, cmd in makers.items():
        archive = os.path.join(work, maker + ".zip")
        subprocess.run(cmd + [archive, "."], cwd=src, check=True, capture_output=True)
        check(len(encrypted_entries(archive)) == len(names), "%s: every entry encrypted" % maker)
        box = os.path.join(work, maker)
        got = compare_with_unzip(tool, archive, secret, names, box, maker, ["-P", "first-guess"], True)
        check(got == len(names), "%s: every entry compared (%d)" % (maker, got))

    archive = os.path.join(work, "zip-deflate.zip")
    # Wrong passwords the first entry's check byte refuses: the archive is made
    # anew each run, and one wrong password in 256 passes that check.
    one, two, wrong = refused_passwords(archive, 3)
    # -P candidates are tried in the order given; the prompt is never needed.
    box = os.path.join(work, "order")
    rc, events, err = tool.trace(["-P", one, "-P", two, "-P", secret, "--ask-password", "-d", box, archive],
                                 work, stdin=b"")
    check(rc == 0 and not events_of(events, "OnGetPassword"), "-P list: no question asked (rc %d)" % rc)
    # --ask-password reads one answer per line: a wrong one (26517, so the exit
    # status is 1), then the right one, which then serves every entry.
    box = os.path.join(work, "asked")
    rc, events, err = tool.trace(["--ask-password", "-d", box, archive], work,
                                 stdin=("%s\n%s\nunused\n" % (wrong, secret)).encode())
    asks = events_of(events, "OnGetPassword")
    check(rc == 1 and len(asks) == 2 and all(ends_by_name(events).values()),
          "--ask-password: two questions, then success (rc %d, %d)" % (rc, len(asks)))
    check([e["ECode"] for e in events_of(events, "OnError")] == [26517], "--ask-password: one 26517")
    check([a["Password"] for a in asks] == ["", ""], "asked with an empty password each time: %s" % asks)
    no_password_shown(secret, [json.dumps(events), err], "--ask-password")
    no_password_shown("wrong", [json.dumps(events), err], "--ask-password (rejected answer)")
    same_tree(src, os.path.join(box), "--ask-password")
    # The answer the trace shows is a placeholder.
    rc, events, _ = tool.trace(["-P", "cand1", "--ask-password", "-d", os.path.join(work, "ph"), archive], work,
                               stdin=b"")
    asks = events_of(events, "OnGetPassword")
    check(asks and asks[0]["Password"] not in ("", "cand1"), "a password in the trace is a placeholder: %s" % asks)
    # Without an answer the run ends with 26522 after the first entry.
    box = os.path.join(work, "unanswered")
    rc, events, _ = tool.trace(["-d", box, archive], work, stdin=b"")
    check(rc == 1 and [e["ECode"] for e in events_of(events, "OnError")] == [26522], "no answer: 26522 (rc %d)" % rc)
    check(len(events_of(events, "OnBegin")) == 1 and not (os.path.isdir(box) and files_under(box)),
          "no answer: the run ends after the first entry, no file")
    # Without the event each encrypted entry is skipped and the run goes on.
    rc, events, _ = tool.trace(["--events=OnBegin,OnEnd,OnError", "-d", os.path.join(work, "noevent"), archive],
                               work)
    codes = [e["ECode"] for e in events_of(events, "OnError")]
    check(codes == [25270] * len(names) and len(events_of(events, "OnBegin")) == len(names),
          "no OnGetPassword: 25270 for each entry (%s)" % codes)
    check(all(e["MsgEx"] == "OnGetPassword" for e in events_of(events, "OnError")), "25270 names OnGetPassword")

    if not tool.wine:
        prompt_on_terminal(tool, archive, secret, src, work)
    # Help warns that -P is visible.
    _, text, _ = tool.run(["--help"], work)
    check("-P PASSWORD" in text and "see" in text and "users" in text, "--help warns about -P")


def prompt_on_terminal(tool, archive, secret, src, work):
    """On a terminal the question comes without --ask-password, and what is
    typed is not echoed."""
    import pty
    import select
    out = os.path.join(work, "tty")
    pid, fd = pty.fork()
    if pid == 0:
        os.execv(tool.exe, [tool.exe, "-q", "-d", out, archive])
    seen = b""
    answered = False
    while True:
        ready, _, _ = select.select([fd], [], [], 30)
        if not ready:
            check(False, "terminal prompt: no output within 30 s (%r)" % seen[-200:])
            os.kill(pid, 9)
            break
        try:
            chunk = os.read(fd, 4096)
        except OSError as e:
            if e.errno != errno.EIO:
                raise
            chunk = b""
        if not chunk:
            break
        seen += chunk
        if not answered and b"password for " in seen:
            os.write(fd, secret.encode() + b"\n")
            answered = True
    _, status = os.waitpid(pid, 0)
    os.close(fd)
    check(answered, "terminal prompt: asked for a password (%r)" % seen[-200:])
    check(os.WIFEXITED(status) and os.WEXITSTATUS(status) == 0, "terminal prompt: exit 0 (%r)" % seen[-200:])
    check(secret.encode() not in seen, "terminal prompt: the typed password is not echoed")
    same_tree(src, out, "terminal prompt")


LEGACY_METHODS = {1: "shrunk", 2: "reduced", 3: "reduced", 4: "reduced", 5: "reduced", 6: "imploded"}


def legacy_archives():
    """(path, entries, [index of each shrunk, reduced or imploded entry]) for the fixtures."""
    for path in fixture_files():
        try:
            infos = [i for i in zipfile.ZipFile(path).infolist() if not i.is_dir()]
        except Exception:
            continue
        picked = [k for k, i in enumerate(infos) if i.compress_type in LEGACY_METHODS and not i.flag_bits & 1]
        if picked:
            yield path, infos, picked


def peer_extract(path, name, dest):
    """The entry as unzip extracts it, or 7-Zip where unzip cannot; None when neither can."""
    for cmd in (["unzip", "-qq", "-o", path, name, "-d", dest], ["7z", "x", "-y", "-bso0", "-bsp0", "-o" + dest,
                                                                 path, name]):
        shutil.rmtree(dest, ignore_errors=True)
        os.makedirs(dest)
        subprocess.run(cmd, capture_output=True, timeout=300)
        local = os.path.join(dest, *name.split("/"))
        if os.path.isfile(local):
            with open(local, "rb") as f:
                return f.read()
    return None


def written_files(root):
    """Relative path (as the engine names it, "/"-separated) -> bytes, for every file under root.
    Names the engine converted from OEM are on disk in the ANSI code page natively, in UTF-8 under Wine."""
    found = {}
    for dirpath, _, names in os.walk(os.fsencode(root)):
        for n in names:
            full = os.path.join(dirpath, n)
            rel = os.path.relpath(full, os.fsencode(root))
            try:
                key = rel.decode("utf-8")
            except UnicodeDecodeError:
                key = rel.decode("cp1252", "replace")
            with open(full, "rb") as f:
                found[key.replace(os.sep, "/")] = f.read()
    return found


def group_legacy(tool, work):
    counts = {}
    for i, (path, infos, picked) in enumerate(legacy_archives()):
        sandbox = os.path.join(work, "l%03d" % i)
        out = os.path.join(sandbox, "out")
        os.makedirs(out)
        rc, events, err = tool.trace(["-o", "-d", out, path], sandbox)
        check(rc == 0, "%s: exit status 0 (%d, %s)" % (path, rc, err.strip()[-200:]))
        ends = events_of(events, "OnEnd")
        if not check(len(ends) == len(infos), "%s: every entry ends (%d of %d)" % (path, len(ends), len(infos))):
            continue
        files = written_files(out)
        for k in picked:
            info = infos[k]
            kind = LEGACY_METHODS[info.compress_type]
            counts[kind] = counts.get(kind, 0) + 1
            name = ends[k]["FN"].replace("\\", "/").split("/out/", 1)[-1]
            check(ends[k]["CRC_PASS"] is True, "%s: %s entry %s passes its CRC check" % (path, kind, name))
            got = files.get(name)
            if not check(got is not None, "%s: %s written" % (path, name)):
                continue
            check(len(got) == info.file_size and crc32(got) == info.CRC,
                  "%s: %s has the stored size and CRC" % (path, name))
            if kind != "reduced":
                expected = peer_extract(path, info.filename, os.path.join(sandbox, "peer"))
                check(expected is not None, "%s: a peer extracts %s" % (path, name))
                check(expected is None or got == expected, "%s: %s as the peer extracts it" % (path, name))
        shutil.rmtree(sandbox, ignore_errors=True)
    check(counts.get("shrunk", 0) >= 20 and counts.get("reduced", 0) >= 30 and counts.get("imploded", 0) >= 150,
          "legacy entries found: %s" % counts)
    print("legacy entries checked:", counts)

    # Damaged data: the decoder's error names the output file, the entry fails
    # its CRC check and the next entry is still extracted.
    def damaged(method, packed):
        return Entry("bad.txt", method=method, packed=packed, crc=0x12345678, size=5)

    cases = [
        ("shrink-control.zip", damaged(1, bytes([0x41, 0x00, 0x02, 0x0C])), 25109),
        ("implode-tree.zip", damaged(6, bytes([0x00, 0x20]) + bytes(40)), 25293),
        ("reduce-sets.zip", damaged(2, bytes([0x3F]) + bytes(40)), 25109),
    ]
    for archive_name, bad, code in cases:
        archive = os.path.join(work, archive_name)
        with open(archive, "wb") as f:
            write_zip(f, [bad, Entry("good.txt", b"after the damaged entry\n")])
        out = os.path.join(work, archive_name + ".out")
        os.makedirs(out)
        rc, events, _ = tool.trace(["-o", "-d", out, archive], work)
        errors = events_of(events, "OnError")
        check(len(errors) == 1 and errors[0]["ECode"] == code and errors[0]["FN"].replace("\\", "/").endswith(
            "/bad.txt"), "%s: OnError %d for bad.txt (%s)" % (archive_name, code, errors))
        ends = [(e["FN"].replace("\\", "/").rsplit("/", 1)[-1], e["CRC_PASS"]) for e in events_of(events, "OnEnd")]
        check(ends == [("bad.txt", False), ("good.txt", True)], "%s: bad entry fails, next passes (%s)" % (
            archive_name, ends))
        check(rc == 1, "%s: exit status 1 (%d)" % (archive_name, rc))


UNZIP_ROW = re.compile(r"^\s*(\d+)\s+(\S+)\s+(\d+)\s+(-?\d+%)\s+(\S+)\s+(\S+)\s+([0-9a-f]{8})  (.*)$")
VLQ_ROW = re.compile(r"^\s*(\d+)\s+(\S+)\s+(\d+)\s+(-?\d+%)\s+(\S+)\s+(\S+)\s+([0-9a-f]{8})\s+(yes|no) *  (.*)$")
# The methods the engine decodes, as unzip -v names them: only their verdicts are comparable.
DECODED = re.compile(r"^(Stored|Shrunk|Implode|Defl:[NXFS])$")
LIST_ROW = re.compile(r"^\s*(\d+)\s+(\S+)\s+(\S+)\s+(.*)$")


def plain_name(name):
    return (name.isascii() and "\\" not in name and ":" not in name and ".." not in name.split("/")
            and not name.startswith("/") and not name.endswith("/"))


def listing_rows(text, pattern, name_group):
    """(name, size, compressed, CRC) of every row of a verbose listing, or (name, size) of a short one."""
    rows = []
    lines = text.splitlines()
    rules = [i for i, l in enumerate(lines) if l.startswith("--------")]
    if len(rules) < 2:
        return rows
    for line in lines[rules[0] + 1:rules[1]]:
        m = pattern.match(line)
        if m and name_group == 8:
            rows.append((m.group(8), int(m.group(1)), int(m.group(3)), m.group(7), m.group(2)))
        elif m and name_group == 9:
            rows.append((m.group(9), int(m.group(1)), int(m.group(3)), m.group(7)))
        elif m:
            rows.append((m.group(4), int(m.group(1))))
    return rows


def unzip_verdicts(text):
    """Entry name -> whether unzip -t found it good."""
    verdicts = {}
    for line in text.splitlines():
        m = re.match(r"^\s*(testing|skipping): (.*?)\s{2,}(.*)$", line)
        # What unzip skips for a method or version it cannot handle has no verdict.
        if m and not re.search(r"unsupported|not supported|need PK compat", m.group(3)):
            verdicts[m.group(2)] = m.group(1) == "testing" and m.group(3).strip() == "OK"
    return verdicts


def vlq_verdicts(out, err):
    verdicts = {}
    for line in out.splitlines():
        m = re.match(r"^    testing: (.*?)  (OK|FAILED: .*)$", line)
        if m:
            verdicts[m.group(1)] = m.group(2) == "OK"
    for line in err.splitlines():
        m = re.match(r"^vlqunzip: (.*?): ", line)
        if m:
            verdicts[m.group(1)] = False
    return verdicts


def slashed(tool, text):
    """Names as unzip shows them: Windows writes its paths with backslashes."""
    return text.replace("\\", "/") if tool.wine else text


def group_people(tool, work):
    # Every archive of the collection unzip can list: the same files, sizes and
    # CRCs in the same order, and the same verdict per file when tested.
    listed = tested = 0
    for path in fixture_files():
        name = os.path.basename(path)
        password = PASSWORDS.get(name, "none")
        ref = subprocess.run(["unzip", "-v", path], capture_output=True, text=True, errors="replace")
        theirs = [r[:4] for r in listing_rows(ref.stdout, UNZIP_ROW, 8) if not r[0].endswith(("/", "\\"))]
        decoded = {r[0] for r in listing_rows(ref.stdout, UNZIP_ROW, 8) if DECODED.match(r[4])}
        if ref.returncode not in (0, 1) or not theirs:
            continue
        rc, out, err = tool.run(["-v", path], work)
        out, err = slashed(tool, out), slashed(tool, err)
        if rc == 2 and "is not a ZIP archive" in err:
            continue  # what detection does not take for a ZIP archive (split sets, some self-extractors)
        if rc == 1 and "too large" in err:
            # Sizes recorded in Zip64 fields are refused, and the listing says so.
            check(any(r[0] in err for r in theirs), "-v %s: the refused entry named: %s" % (name, err))
            continue
        check(rc == 0, "-v %s: listed (rc %d: %s)" % (name, rc, err.strip()[-200:]))
        mine = [r for r in listing_rows(out, VLQ_ROW, 9) if not r[0].endswith("/")]
        check([r[1:] for r in mine] == [r[1:] for r in theirs],
              "-v %s: sizes and CRCs as unzip -v lists them\n  %s\n  %s" % (name, mine, theirs))
        check(all(a[0] == b[0] for a, b in zip(mine, theirs) if plain_name(b[0])), "-v %s: the same names" % name)
        rc, out, _ = tool.run(["-l", path], work)
        out = slashed(tool, out)
        short = [r for r in listing_rows(out, LIST_ROW, 4) if not r[0].endswith("/")]
        check([r[1] for r in short] == [r[1] for r in theirs], "-l %s: the sizes of -v" % name)
        listed += 1

        before = sorted(os.listdir(work))
        ref = subprocess.run(["unzip", "-t", "-P", password, path], capture_output=True, text=True,
                             errors="replace", stdin=subprocess.DEVNULL)
        expected = {n: ok for n, ok in unzip_verdicts(ref.stdout).items() if n in decoded and plain_name(n)}
        rc, out, err = tool.run(["-t", "-P", password, path], work, stdin=b"")
        out, err = slashed(tool, out), slashed(tool, err)
        verdicts = vlq_verdicts(out, err)
        differ = {n: (verdicts.get(n), ok) for n, ok in expected.items() if verdicts.get(n) != ok}
        check(not differ, "-t %s: the verdicts of unzip -t (mine, unzip's): %s" % (name, differ))
        check(rc == (0 if verdicts and all(verdicts.values()) else 1) or not verdicts,
              "-t %s: exit status %d follows the verdicts" % (name, rc))
        check(sorted(os.listdir(work)) == before, "-t %s: nothing written" % name)
        tested += bool(expected)
    check(listed > 40 and tested > 40, "fixture archives compared (%d listed, %d tested)" % (listed, tested))

    # A damaged entry among good ones: one verdict line each, the damaged one
    # failing once, status 1; quiet, only the failure (on the error stream).
    src = os.path.join(work, "src")
    write_tree(src)
    archive = os.path.join(work, "t.zip")
    subprocess.run(["zip", "-q", "-r", archive, "."], cwd=src, check=True)
    with zipfile.ZipFile(archive) as z:
        big = z.getinfo("docs/sub/big.bin")
    damaged = os.path.join(work, "damaged.zip")
    data = bytearray(open(archive, "rb").read())
    data[big.header_offset + 30 + len(big.filename) + 1000] ^= 0x55
    open(damaged, "wb").write(data)
    cases = [
        # args, exit status, stdout lines holding, stderr lines holding
        (["-t", archive], 0, ["testing: readme.txt  OK", "testing: docs/sub/big.bin  OK", "No errors"], []),
        (["-t", damaged], 1, ["testing: docs/sub/big.bin  FAILED: bad CRC", "testing: docs/a b.txt  OK",
                              "1 failure"], []),
        (["-tq", damaged], 1, [], ["vlqunzip: docs/sub/big.bin: bad CRC"]),
        (["-q", "-d", "out", damaged], 1, [], ["vlqunzip: out/docs/sub/big.bin: bad CRC"]),
        (["-l", archive], 0, ["7 files"], []),
        (["missing.zip"], 2, [], ["vlqunzip: cannot open 'missing.zip': No such file or directory"]),
        (["src/readme.txt"], 2, [], ["vlqunzip: 'src/readme.txt' is not a ZIP archive"]),
        (["-x", archive], 2, [], ["vlqunzip: unknown option '-x'; try 'vlqunzip --help'"]),
        ([], 2, [], ["vlqunzip: no archive given; try 'vlqunzip --help'"]),
        (["-t", "-l", archive], 2, [], ["vlqunzip: -t cannot be combined with -l or -v; try 'vlqunzip --help'"]),
    ]
    for args, status, outs, errs in cases:
        shutil.rmtree(os.path.join(work, "out"), ignore_errors=True)
        rc, out, err = tool.run(args, work, stdin=b"")
        out, err = slashed(tool, out), "\n".join(l for l in slashed(tool, err).splitlines() if not l.startswith("wine:"))
        what = "vlqunzip %s" % " ".join(a.replace(work, "W") for a in args)
        check(rc == status, "%s: exit %d (got %d)" % (what, status, rc))
        for text, stream, name in ((outs, out, "stdout"), (errs, err, "stderr")):
            for want in text:
                check(any(want in line for line in stream.splitlines()), "%s: %s has %r: %r" % (what, name, want, stream))
        err_lines = err.splitlines()
        check(len(err_lines) == len(errs), "%s: each failure told once on stderr: %r" % (what, err))
        check(not re.search("\r(?!\n)", out) and "\\" not in out + err,
              "%s: no progress bar off a terminal, no backslashes" % what)
    check(not os.path.exists(os.path.join(work, "readme.txt")), "-t writes nothing")
    # --help: every option's description starts in one column, and no
    # engine property or event names show.
    rc, out, _ = tool.run(["--help"], work)
    starts = {len(l) - len(l.lstrip(" ")) for l in out.splitlines() if l.startswith("  ") and not l.startswith("   ")}
    columns = {re.match(r"^  (\S.*?)\s{2,}\S", l).end() - 1 for l in out.splitlines()
               if re.match(r"^  -\S.*?\s{2,}\S", l)}
    check(rc == 0 and starts == {2} and len(columns) == 1, "--help aligned (%s, %s)" % (starts, columns))
    internal = [w for w in ("ExtractDir", "FileSpec", "OnBegin", "OnError", "E_RAISE", "25", "TUnZIP") if w in out]
    check(not internal, "--help uses no internal terms: %s" % internal)
    if not tool.wine:
        names_on_terminal(tool, work)


def names_on_terminal(tool, work):
    """Control characters in names never reach the terminal raw: a name that
    would clear the screen, ring the bell or print as two lines is shown in
    caret notation in listings, result lines, failures and questions."""
    import pty
    import select
    names = ["evil\x1b[2J\x1b[31mRED.txt", "bell\x07.txt", "two\nlines.txt"]
    archive = os.path.join(work, "controls.zip")
    with zipfile.ZipFile(archive, "w") as z:
        for n in names:
            z.writestr(n, b"data of " + n.encode())
    out = os.path.join(work, "controls")
    remove_tree(out)

    def on_terminal(args, answer=None):
        pid, fd = pty.fork()
        if pid == 0:
            os.execv(tool.exe, [tool.exe] + args)
        seen = b""
        while True:
            ready, _, _ = select.select([fd], [], [], 30)
            if not ready:
                os.kill(pid, 9)
                break
            try:
                chunk = os.read(fd, 4096)
            except OSError:
                chunk = b""
            if not chunk:
                break
            seen += chunk
            if answer and seen.rstrip().endswith(b"[N]one:"):
                os.write(fd, answer.encode() + b"\n")
        os.waitpid(pid, 0)
        os.close(fd)
        return seen

    seen = b""
    for args, answer in ((["-l", archive], None), (["-d", out, archive], None), (["-t", archive], None),
                         (["-d", out, archive], "n")):
        seen += on_terminal(args, answer)
    check(b"\x1b" not in seen and b"\x07" not in seen, "names on a terminal: no raw control characters: %r" % seen[-300:])
    for shown in (b"evil^[[2J^[[31mRED.txt", b"bell^G.txt", b"two^Jlines.txt"):
        check(seen.count(shown) >= 4, "names on a terminal: %r listed, extracted, tested and asked about" % shown)
    check(b"replace " + out.encode() + b"/bell^G.txt?" in seen, "the question names the file as -d gave it")


def hide_end_record(path):
    """Overwrites the end record's signature, so the archive is read by its
    local headers."""
    with open(path, "r+b") as f:
        data = f.read()
        f.seek(data.rfind(b"PK\x05\x06"))
        f.write(b"XXXX")


def group_zip64(tool, work):
    """Zip64 archives of small files as today's writers make them, extracted
    as unzip extracts them, by the central directory and by the local headers."""
    src = os.path.join(work, "src")
    data = write_tree(src)

    def python_forced(path, stream):
        with open(path, "wb") as raw:
            with zipfile.ZipFile(NonSeekable(raw) if stream else raw, "w") as z:
                for i, rel in enumerate(sorted(data)):
                    info = zipfile.ZipInfo(rel, (2021, 6, 15, 12, 30, 0))
                    info.compress_type = zipfile.ZIP_DEFLATED if i % 2 else zipfile.ZIP_STORED
                    with z.open(info, "w", force_zip64=True) as w:
                        w.write(data[rel])

    def records(path):
        with open(path, "wb") as f:
            write_zip(f, [Entry("docs/"), Entry("docs/a.bin", Sparse(70000, [(0, b"head"), (69990, b"tail")])),
                          Entry("docs/text.txt", bytes(range(256)) * 40, method=8), Entry("empty/")], zip64=True)
        with zipfile.ZipFile(path) as z:  # the records as Python reads them
            check(z.testzip() is None and z.getinfo("docs/a.bin").file_size == 70000, "hand-made Zip64 reads in zipfile")

    def from_pipe(path, args):
        with open(os.path.join(src, "docs", "sub", "big.bin"), "rb") as inp, open(path, "wb") as out:
            z = subprocess.Popen(["zip", "-q"] + args + ["-", "-"], stdin=inp, stdout=subprocess.PIPE)
            shutil.copyfileobj(z.stdout, out)  # a pipe, so zip cannot go back to fill in sizes
            check(z.wait() == 0, "zip from a pipe")

    def seven(path):
        # Through a pipe, so 7-Zip does not know the size in advance.
        subprocess.run(["7z", "a", "-tzip", "-bd", "-bso0", "-sipiped.txt", path], input=data["docs/a b.txt"],
                       check=True)

    makers = {
        "python-zip64": lambda p: python_forced(p, False),
        "python-zip64-stream": lambda p: python_forced(p, True),
        "records": records,
        "infozip-pipe": lambda p: from_pipe(p, []),
        "infozip-fz": lambda p: subprocess.run(["zip", "-q", "-r", "-fz", p, "."], cwd=src, check=True),
        "7zip-stdin": seven,
    }
    for name, make in makers.items():
        archive = os.path.join(work, name + ".zip")
        make(archive)
        with open(archive, "rb") as f:
            raw = f.read()
        check(b"\x01\x00" in raw and (raw.count(b"\xff\xff\xff\xff") > 0), "%s: has Zip64 fields" % name)
        ref = os.path.join(work, name + "-unzip")
        subprocess.run(["unzip", "-q", archive, "-d", ref], check=True)
        variants = [("", archive)]
        with zipfile.ZipFile(archive) as z:
            if not any(i.flag_bits & 8 for i in z.infolist()):
                local = os.path.join(work, name + "-local.zip")
                shutil.copyfile(archive, local)
                hide_end_record(local)
                variants.append((" by local headers", local))
        for how, path in variants:
            out = os.path.join(work, name + how.replace(" ", "-") + "-vlq")
            rc, events, err = tool.trace(["-d", out, path], work)
            ends = events_of(events, "OnEnd")
            check(rc == 0 and ends and all(e["CRC_PASS"] for e in ends), "%s%s: exit 0 with good CRCs (rc %d: %s)"
                  % (name, how, rc, err.strip()))
            want, got = tree_of(ref), tree_of(out)
            check(want == got, "%s%s: unzip's tree (%s vs %s)" % (name, how, sorted(want), sorted(got)))


def group_zip64big(tool, work):
    """An archive of more than 4 GiB holding an entry of more than 4 GiB and
    one that starts beyond 4 GiB: sparse on disk, so it is made in a moment;
    extracting it writes the 4 GiB for real."""
    import time
    big = (1 << 32) + (3 << 20)
    pieces = [(0, b"first bytes"), ((1 << 32) - 5, b"across the 4 GiB line"), (big - 4, b"last")]
    archive = os.path.join(work, "big.zip")
    with open(archive, "wb") as f:
        crcs = write_zip(f, [Entry("big.bin", Sparse(big, pieces)), Entry("after.txt", b"after")], zip64=True).crcs
    check(os.path.getsize(archive) > 1 << 32, "archive of more than 4 GiB")
    listing = subprocess.run(["unzip", "-Z1", archive], capture_output=True, text=True)
    check(listing.stdout.split() == ["big.bin", "after.txt"], "unzip lists the big archive: %r" % listing.stdout)
    out = os.path.join(work, "out")
    started = time.time()
    rc, _, err = tool.run(["-q", "-d", out, archive], work)
    seconds = time.time() - started
    check(rc == 0, "big archive: exit 0 (got %d: %s)" % (rc, err.strip()))
    target = os.path.join(out, "big.bin")
    check(os.path.isfile(target) and os.path.getsize(target) == big, "big entry: its full size")
    crc = 0
    if os.path.isfile(target):
        with open(target, "rb") as f:
            for block in iter(lambda: f.read(1 << 24), b""):
                crc = crc32(block, crc)
    check(crc == crcs[0], "big entry: its CRC")
    with open(os.path.join(out, "after.txt"), "rb") as f:
        check(f.read() == b"after", "entry beyond 4 GiB")
    print("zip64big: extracted %d bytes in %.1f s" % (big, seconds))


# Groups that read the folder of real archives; without it they are skipped,
# with the exit status ctest counts as a skip.
GROUPS_READING_FIXTURES = {"fixtures", "legacy", "passwords", "people", "zipslip"}
SKIPPED = 77


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("group", choices=["peers", "fixtures", "zipslip", "edges", "modern", "passwords", "legacy",
                                      "zip64", "zip64big", "people"])
    ap.add_argument("--exe", required=True)
    ap.add_argument("--wine")
    ap.add_argument("--fixtures", required=True)
    a = ap.parse_args()
    global FIXTURES
    FIXTURES = a.fixtures
    if a.group in GROUPS_READING_FIXTURES and not os.path.isdir(FIXTURES):
        print("%s: skipped: no fixtures folder at %s (configure with -DVLQ_FIXTURES_POSIX=DIR)" % (a.group, FIXTURES))
        return SKIPPED
    tool = Tool(a.exe, a.wine)
    work = tempfile.mkdtemp(prefix="vlqcli-")
    try:
        globals()["group_" + a.group](tool, work)
    finally:
        tool.cleanup()
        for dirpath, _, names in os.walk(work):
            for n in names:
                try:
                    os.chmod(os.path.join(dirpath, n), stat.S_IWRITE | stat.S_IREAD)
                except OSError:
                    pass
        shutil.rmtree(work, ignore_errors=True)
    print("%s: %d run(s) compared with --jobs 1" % (a.group, tool.compared))
    return CHECKS.summary(a.group)


if __name__ == "__main__":
    sys.exit(main())
