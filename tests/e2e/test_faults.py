#!/usr/bin/env python3
"""The installation when the system is in its way, under Wine, one fault at a time.

For each fault: the run stops with its message and leaves only Exit usable; what is left on disk
and in the registry is exactly what the case expects, and nothing registered points at a missing
file (no shortcut to a missing target, no entry naming a missing program or uninstaller); then,
with the fault removed, a second run installs the product completely. Every case leaves the prefix
as it found it, so the cases share one virtual X server and one new Wine prefix.

Screenshots of each message go to --shots. Ends with one line per fault (the message, what was
left, whether the second run succeeded) and "N passed, N failed".
"""

import re
import shutil
import subprocess
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "support"))
from checks import Checks  # noqa: E402
from test_install import (HKCU_SHELL_FOLDERS, HKLM_CURRENT_VERSION, HKLM_PRODUCT, HKLM_RUN,  # noqa: E402
                          HKLM_UNINSTALL, UNINSTALLER, Desk, check_installed, parse_run_args)
from wizdrive import WINE_RUN  # noqa: E402

# The registry values an installation writes, by a short name for the record of what was left.
ENTRIES = {
    "product": (HKLM_PRODUCT, "Fenwisp"),
    "run": (HKLM_RUN, "Fenwisp"),
    "display name": (HKLM_UNINSTALL, "DisplayName"),
    "uninstall": (HKLM_UNINSTALL, "UninstallString"),
}
PROGRAM_FILES_VALUE = "ProgramFilesPath"
MISSING_DRIVE = "Q:"
EXIT_CONFIRMATION = "You have chosen to exit installation. Are you sure?"


def unquoted(text):
    return text[1:-1] if len(text) > 1 and text[0] == text[-1] == '"' else text


# --- the faults ----------------------------------------------------------------------------------
# Each fault is made before Finish (make, with the install page shown; prepare, for what the
# destination page reads when it is created, before the installer starts), removed before the
# second run (remove) and, where it changed the prefix beyond the installation, put back after it
# (restore). Each names the message it expects (from the destination and the Programs folder) and
# what it leaves: the program, the uninstaller in the Windows folder, the shortcuts in the group
# and the registry entries.


class LockedUninstallKey:
    """The uninstall key is there but its rights are taken away. The product's key and the
    start-with-Windows value are written before it; they must not stay without the uninstall entry."""

    name = "locked uninstall key"

    def make(self, d, ctx):
        d.check_ok("rights", "HKLM", HKLM_UNINSTALL, "read")

    def message(self, ctx):
        return "Failed to create key \\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Fenwisp."

    left = {"program": True, "uninstaller": True, "shortcuts": ["Fenwisp.lnk", "Uninstall Fenwisp.lnk"],
            "entries": []}

    def remove(self, d, ctx):
        d.check_ok("rights", "HKLM", HKLM_UNINSTALL, "full")


class FileInPlaceOfGroup:
    """A file where the Start-menu group's first folder must go: no shortcut can be saved."""

    name = "file in place of the Start-menu group"

    def blocker(self, d, ctx):
        return d.host(ctx["programs"] + "\\Tarnwick")

    def make(self, d, ctx):
        self.blocker(d, ctx).write_bytes(b"in the way")

    def message(self, ctx):
        return f'Cannot create file "{ctx["programs"]}\\Tarnwick\\Fenwisp 2000 Pro\\Fenwisp.lnk"'

    left = {"program": True, "uninstaller": True, "shortcuts": [], "entries": []}

    def remove(self, d, ctx):
        self.blocker(d, ctx).unlink()


class MissingDrive:
    """The proposed destination is on a drive that does not exist; the fault goes when the drive
    is mapped to a folder."""

    name = "destination on a missing drive"

    def prepare(self, d):
        d.drive_link(MISSING_DRIVE).unlink(missing_ok=True)
        key = "HKLM\\" + HKLM_CURRENT_VERSION
        out = subprocess.run([str(WINE_RUN), "reg", "query", key, "/v", PROGRAM_FILES_VALUE], env=d.wine.env(),
                             capture_output=True, text=True, timeout=120).stdout
        found = re.search(PROGRAM_FILES_VALUE + r"\s+REG_(EXPAND_)?SZ\s+(.*)", out)
        self.saved = (found.group(2).strip(), 2 if found.group(1) else 1) if found else None
        d.wine_reg("add", key, "/v", PROGRAM_FILES_VALUE, "/t", "REG_SZ", "/d", MISSING_DRIVE, "/f")

    def make(self, d, ctx):
        pass

    def message(self, ctx):
        return "Invalid filename."

    left = {"program": False, "uninstaller": False, "shortcuts": [], "entries": []}

    def remove(self, d, ctx):
        folder = d.build / "e2e-faults-drive"
        shutil.rmtree(folder, ignore_errors=True)
        folder.mkdir()
        d.drive_link(MISSING_DRIVE).symlink_to(folder)

    # Wine's services learn of a drive only when they start, as Windows learns of one when it is
    # attached.
    new_session = True

    def restore(self, d):
        if self.saved:
            d.check_ok("regset", "HKLM", HKLM_CURRENT_VERSION, PROGRAM_FILES_VALUE, *self.saved)
        d.drive_link(MISSING_DRIVE).unlink(missing_ok=True)
        shutil.rmtree(d.build / "e2e-faults-drive", ignore_errors=True)


class FileInPlaceOfDestination:
    """A file where the destination folder must go; it must come through untouched."""

    name = "destination is a file"
    content = b"a file of the user's"

    def make(self, d, ctx):
        d.host(ctx["destination"]).write_bytes(self.content)

    def message(self, ctx):
        return "I/O error 183."

    left = {"program": False, "uninstaller": False, "shortcuts": [], "entries": []}

    def remove(self, d, ctx):
        path = d.host(ctx["destination"])
        d.checks.check(path.is_file() and path.read_bytes() == self.content, f"{self.name}: the file is untouched")
        path.unlink()


FAULTS = [LockedUninstallKey(), FileInPlaceOfGroup(), MissingDrive(), FileInPlaceOfDestination()]


# --- the runs ------------------------------------------------------------------------------------


class FaultDesk(Desk):
    def __init__(self, args, checks):
        super().__init__(args, "wineprefix-e2e-faults")
        self.checks = checks

    def check_ok(self, *command):
        answer = self.call(*command)
        if not answer.get("ok"):
            raise RuntimeError(f"{command[0]} failed: {command}")

    def drive_link(self, drive):
        return self.wine.prefix / "dosdevices" / drive.lower()

    def exists(self, path):
        return bool(path) and self.call("exists", path)["exists"]

    def group(self, programs):
        return programs + "\\Tarnwick\\Fenwisp 2000 Pro"

    def finish(self):
        """Presses Finish; returns the message box the run stopped with, or None at "Done!"."""
        page = self.shown_form("TCopyForm")
        panel = page["by_name"]["Panel1"]["hwnd"]
        self.click(page["by_name"]["Next"]["hwnd"])
        # The panel's text as the system keeps it answers while the run keeps the page busy.
        ended = self.wait(lambda: self.message_boxes() or self.call("text", panel)["text"] == "Done!", 60)
        if ended is None:
            raise RuntimeError("the run neither stopped nor finished")
        return ended[0] if isinstance(ended, list) else None

    def end_setup(self):
        """A close request to the backdrop, confirmed: the installer ends wherever it stands."""
        backdrop = self.window("Tbackform")
        if backdrop is None:
            return
        self.call("close", backdrop["hwnd"])
        box = self.wait(lambda: next((b for b in self.message_boxes() if b["text"] == EXIT_CONFIRMATION), None))
        if box is None:
            raise RuntimeError(f"closing the installer asked nothing: {self.message_boxes()}")
        self.answer_box(box, "Yes")
        if not self.wait(lambda: not self.running(), 30):
            raise RuntimeError("the installer did not end")

    def leftovers(self, ctx):
        group = self.host(self.group(ctx["programs"]))
        return {
            "program": self.host(ctx["destination"] + "\\Fenwisp.exe").is_file(),
            "uninstaller": self.host(UNINSTALLER).is_file(),
            "shortcuts": sorted(p.name for p in group.iterdir()) if group.is_dir() else [],
            "entries": [name for name, (key, value) in ENTRIES.items()
                        if self.call("reg", "HKLM", key, value).get("value")],
        }

    def remove_installation(self, ctx):
        """What a completed (or stopped) run made, gone, and the installer ended."""
        for key, value in ((HKLM_PRODUCT, None), (HKLM_RUN, "Fenwisp"), (HKLM_UNINSTALL, None)):
            self.call("regdel", "HKLM", key, *([value] if value else []))
        self.end_setup()
        destination = self.host(ctx["destination"])
        if destination.is_dir():
            shutil.rmtree(destination)
        self.host(UNINSTALLER).unlink(missing_ok=True)
        group = self.host(ctx["programs"] + "\\Tarnwick")
        if group.is_dir():
            shutil.rmtree(group)


def check_nothing_dangling(c, d, name, ctx):
    """Nothing the system would offer the user (a shortcut, a start-with-Windows entry, an entry in
    the list of installed programs) points at a file that is not there."""
    group = d.group(ctx["programs"])
    for link in d.leftovers(ctx)["shortcuts"]:
        target = d.call("lnk", group + "\\" + link).get("ProgramFile", "")
        c.check(d.exists(target), f"{name}: {link} points at a file that is there", target)
    product = d.call("reg", "HKLM", *ENTRIES["product"]).get("data", "")
    run = unquoted(d.call("reg", "HKLM", *ENTRIES["run"]).get("data", ""))
    uninstall = unquoted(d.call("reg", "HKLM", *ENTRIES["uninstall"]).get("data", ""))
    c.check(not product or d.exists(product), f"{name}: no product entry without its program", product)
    c.check(not run or d.exists(run), f"{name}: no start-with-Windows entry without its program", run)
    c.check(not uninstall or (d.exists(uninstall + ".exe") and d.exists(product)),
            f"{name}: no uninstall entry without the uninstaller and the product's entry", uninstall)


def fault_case(c, d, fault, record):
    name = fault.name
    if hasattr(fault, "prepare"):
        fault.prepare(d)
    ctx = {"destination": d.to_install_page()}
    ctx["programs"] = d.call("reg", "HKCU", HKCU_SHELL_FOLDERS, "Programs").get("data", "")
    fault.make(d, ctx)

    box = d.finish()
    shown = None
    if c.check(box, f"{name}: the run stops with a message", "it reached Done!"):
        shown = box["text"]
        c.equal(f"{name}: the message", (box["text"], box["icon"]), (fault.message(ctx), True))
        d.shot(f"fault-{name.replace(' ', '-')}.png")
        d.answer_box(box, "OK")
        by = d.shown_form("TCopyForm")["by_name"]
        c.equal(f"{name}: only Exit usable, no Run",
                (by["Prev"]["enabled"], by["Next"]["enabled"], by["Exit"]["enabled"], by["Exit"]["tag"]),
                (False, False, True, 0))
    left = d.leftovers(ctx)
    c.equal(f"{name}: what is left", left, fault.left)
    check_nothing_dangling(c, d, name, ctx)
    fault.remove(d, ctx)
    d.end_setup()
    if getattr(fault, "new_session", False):
        d.wine.kill_all()

    d.to_install_page()
    second = d.finish() is None
    if c.check(second, f"{name}: with the fault removed, a second run reaches Done!", str(d.message_boxes())):
        check_installed(c, d, f"{name}, second run", ctx["destination"])
    d.remove_installation(ctx)
    if hasattr(fault, "restore"):
        fault.restore(d)
    record.append((name, shown, left, second))


def run(args):
    c = Checks()
    d = FaultDesk(args, c)
    record = []
    try:
        d.wine.fresh_prefix()
        for fault in FAULTS:
            started = time.time()
            try:
                fault_case(c, d, fault, record)
            except RuntimeError as e:
                # What the case left cannot be known: the cases after it would not start clean.
                c.check(False, f"{fault.name}: the runs went through", str(e))
                return c, record
            print(f"{fault.name}: {time.time() - started:.0f} s", flush=True)
    finally:
        d.close()
    return c, record


def main():
    args = parse_run_args(__doc__)
    started = time.time()
    c, record = run(args)
    for name, shown, left, second in record:
        print(f"{name}: message {shown!r}; left {left}; second run {'succeeds' if second else 'FAILS'}")
    print(f"screenshots in {args.shots} ({time.time() - started:.0f} s)")
    return c.summary()


if __name__ == "__main__":
    sys.exit(main())
