#!/usr/bin/env python3
"""The installation from Finish to Run, under Wine, as a person goes through it.

One virtual X server and one Wine prefix, new at the start, serve every run in turn:

  1. a first installation on the clean prefix: the meters and the status panel are followed through
     the run, then the files, the shortcuts (read back with TShellLink and with lnkinfo) and the
     registry are checked, and Run starts the product;
  2. a second installation over the first, with the product still running from step 1: step 1 of
     the run closes its window, the damaged program file is replaced, the entries stay the same;
  3. the uninstaller, started by the command line the installation registered, removes everything
     the installer made, itself included;
  4. an installation with the start-with-Windows box cleared writes no Run value;
  5. a destination whose parent folder is missing stops the run with "Invalid filename", leaving
     only Exit usable.

Screenshots of the install page during extraction and at "Done!" go to --shots. Ends with
"N passed, N failed".
"""

import argparse
import filecmp
import os
import subprocess
import sys
import threading
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "support"))
from checks import Checks  # noqa: E402
from wizdrive import PRODUCT, WINE_RUN, Driven, Driver, ScreenReader, WineDesktop, XServer, windows_path  # noqa: E402

DESTINATION = "C:\\Program Files\\Tarnwick Fenwisp 2000 Pro"
WINDOWS = "C:\\windows"
UNINSTALLER = WINDOWS + "\\Uninstall Fenwisp.exe"
PRODUCT_WINDOW = "Fenwisp 2000 Pro"

HKLM_PRODUCT = "Software\\Tarnwick"
HKLM_RUN = "Software\\Microsoft\\Windows\\CurrentVersion\\Run"
HKLM_UNINSTALL = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Fenwisp"
HKLM_CURRENT_VERSION = "Software\\Microsoft\\Windows\\CurrentVersion"
HKCU_SHELL_FOLDERS = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders"
REG_SZ = 1

PANEL_TEXTS = ["Extracting Files", "Creating Start Menu Shortcuts", "Configuring System Registry", "Done!"]
# The run pauses a second on these for the user to read them; most of it must be on the screen.
PAUSED_TEXTS = ["Creating Start Menu Shortcuts", "Configuring System Registry"]
STATUS_PAUSE_SECONDS = 0.8


def q(text):
    return '"' + text + '"'


def expected_values(destination, run_value=True):
    """(key, value) -> data of the four entries an installation into destination writes."""
    program = destination + "\\Fenwisp.exe"
    values = {
        (HKLM_PRODUCT, "Fenwisp"): program,
        (HKLM_UNINSTALL, "DisplayName"): PRODUCT,
        (HKLM_UNINSTALL, "UninstallString"): q(WINDOWS + "\\Uninstall Fenwisp"),
    }
    if run_value:
        values[(HKLM_RUN, "Fenwisp")] = q(program)
    return values


class ScreenWatch:
    """Follows one control of a busy form in the background: its text as the system keeps it
    (through a second driver, since the first one waits inside its watch) beside a digest of the
    pixels the screen shows at its place, sampled every few milliseconds."""

    def __init__(self, desk, form, name):
        self.desk = desk
        self.hwnd = form["by_name"][name]["hwnd"]
        self.rect = desk.screen_rect(form, form["by_name"][name])
        self.samples = []  # (seconds, text, digest)
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._run, daemon=True)
        self._driver = None
        self._reader = None

    def start(self):
        self._driver = Driver(self.desk.args.driver, self.desk.wine).start()
        self._reader = ScreenReader(self.desk.x.display)
        self._thread.start()
        return self

    def _run(self):
        start = time.time()
        while not self._stop.is_set():
            # The picture first: a control's text changes before its new picture is painted, so a
            # new picture is never paired with the text before it.
            digest = self._reader.digest(*self.rect)
            answer = self._driver.call("text", self.hwnd)
            if answer is None:
                break
            self.samples.append((time.time() - start, answer["text"], digest))
            time.sleep(0.005)

    def stop(self):
        self._stop.set()
        self._thread.join(10)
        self._driver.stop()
        self._reader.close()
        return self.samples


def own_pictures(samples):
    """{text: {digest: seconds}}: the pictures of the control the screen first showed while the
    control had that text, with how long it showed each under that text. A picture still on the
    screen from an earlier text does not count for the new one."""
    first = {}
    own = {}
    for (at, text, digest), (until, _, _) in zip(samples, samples[1:]):
        first.setdefault(digest, text)
        if first[digest] == text:
            shown = own.setdefault(text, {})
            shown[digest] = shown.get(digest, 0.0) + until - at
    return own


class Desk(Driven):
    """The virtual X server, the prefix and the programs of one test run."""

    def __init__(self, args, prefix="wineprefix-e2e-install"):
        self.args = args
        self.build = Path(args.build_dir)
        self.product_dir = Path(args.product_dir)
        self.shots = Path(args.shots)
        self.shots.mkdir(parents=True, exist_ok=True)
        self.x = XServer(args.display, first=70).start()
        self.wine = WineDesktop(self.build / prefix, self.x.display)
        self.driver = None

    def close(self):
        if self.driver is not None:
            self.driver.stop()
        self.wine.kill_all()
        self.x.stop()

    # --- the prefix seen from here ---
    def host(self, path):
        """The host path of a drive path of the prefix (through the drive's link in dosdevices)."""
        assert path[1:3] == ":\\", path
        return self.wine.prefix / "dosdevices" / path[:2].lower() / path[3:].replace("\\", "/")

    def wine_reg(self, *args):
        subprocess.run([str(WINE_RUN), "reg", *args], env=self.wine.env(), check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)

    # --- the installer ---
    def start_setup(self):
        """Starts Setup.exe on the desktop and a driver beside it (the previous one goes)."""
        if self.driver is not None:
            self.driver.stop()
        self.wine.start(self.args.setup)
        self.driver = Driver(self.args.driver, self.wine).start()

    def product_window(self):
        return self.visible("", PRODUCT_WINDOW)

    def shot(self, name):
        self.screenshot(self.shots / name)

    def done_shot(self, name, frames=12):
        """The finished page at the moment its first note is reddest (the notes pulse between the
        page colour and red): a burst of screenshots, the one whose note area holds the least
        green kept. True when that frame shows the note in red."""
        page = self.shown_form("TCopyForm")
        x, y, width, height = self.screen_rect(page, page["by_name"]["AHMFadingLabel1"])
        crop = f"{width}x{height}+{x}+{y}"
        time.sleep(0.5)
        best = None
        # A loaded machine takes screenshots slowly and can miss the peak of one pulse: keep
        # sampling (up to 15 s) until a red frame has been seen.
        deadline = time.time() + 15
        i = 0
        while i < frames or (time.time() < deadline and not (best[0] < 100 and best[1] > 200)):
            i += 1
            frame = self.shots / f".done-{i}.png"
            self.x.screenshot(frame)
            out = subprocess.run(["convert", str(frame), "-crop", crop, "+repage", "-format",
                                  "%[fx:int(255*minima.g)] %[fx:int(255*maxima.r)]", "info:"],
                                 capture_output=True, text=True).stdout.split()
            green, red = (int(v) for v in out) if len(out) == 2 else (255, 0)
            if best is None or green < best[0]:
                best = (green, red, frame)
            time.sleep(0.05)
        os.replace(best[2], self.shots / name)
        for frame in self.shots.glob(".done-*.png"):
            frame.unlink()
        return best[0] < 100 and best[1] > 200

    def to_install_page(self, clear_checkbox=False):
        """From the start to the install page; returns the destination the page will install to."""
        self.start_setup()
        if not self.wait(lambda: self.visible("Tlicform"), 120):
            raise RuntimeError("the licence page did not appear")
        self.click_button("Tlicform", "Next")
        page = self.shown_form("Tpathform")
        destination = page["by_name"]["path"]["caption"]
        if clear_checkbox:
            self.click(page["by_name"]["CheckBox1"]["hwnd"])
            self.wait(lambda: not self.shown_form("Tpathform")["by_name"]["CheckBox1"]["checked"], 5)
        self.click_button("Tpathform", "Next")
        if self.shown_form("TCopyForm") is None:
            raise RuntimeError("the install page did not appear")
        return destination

    def finish_and_follow(self, shot=None):
        """Presses Finish and follows the page until "Done!" (or 30 s): the panel's texts and the
        page's states as they change, and what the screen shows of the panel meanwhile (see
        ScreenWatch). With shot, the page is held once mid-extraction for a screenshot of that
        name."""
        page = self.shown_form("TCopyForm")
        hold = self.build / "e2e-install-hold"
        hold.unlink(missing_ok=True)
        screen = ScreenWatch(self, page, "Panel1").start()
        self.click(page["by_name"]["Next"]["hwnd"])
        result = {}

        def watch():
            result["watch"] = self.driver.call(
                "watch", page["window"]["hwnd"], page["by_name"]["Panel1"]["hwnd"], "Done!", 30000,
                windows_path(hold) if shot else "", 25)

        follower = threading.Thread(target=watch)
        follower.start()
        while follower.is_alive():
            if shot and hold.exists():
                self.x.screenshot(self.shots / shot)
                hold.unlink()
            time.sleep(0.02)
        follower.join()
        time.sleep(0.5)  # "Done!" reaches the screen once the run has returned
        watched = result.get("watch") or {"texts": [], "forms": []}
        for f in watched["forms"]:
            f["by_name"] = {c["name"]: c for c in f["components"]}
        watched["screen"] = screen.stop()
        return watched

    def press_run(self, c, name):
        """Run on the finished page: the installer ends and the product's window shows."""
        self.click_button("TCopyForm", "Exit")
        ended = c.check(self.wait(lambda: not self.running(), 30), f"{name}: Run ends the installer")
        return c.check(self.wait(self.product_window, 30), f"{name}: Run starts the product, its window shown") and ended

    def finished(self, c, name, watched, destination):
        """The run's checks; False (after saying why) when it did not reach "Done!", so that the
        runs that build on it are not attempted."""
        if check_run(c, name, watched, destination):
            return True
        c.check(False, f"{name}: no error box", str(self.message_boxes()))
        return False


# --- checks --------------------------------------------------------------------------------------


def check_statuses_seen(c, name, screen):
    """Every status of the run reaches the screen: after the panel takes a text, the screen shows a
    new picture of the panel, and for as long as the run pauses on it where it does."""
    own = own_pictures(screen)
    for text in PANEL_TEXTS:
        pictures = own.get(text, {})
        least = STATUS_PAUSE_SECONDS if text in PAUSED_TEXTS else 0.0
        c.check(pictures and max(pictures.values()) >= least, f"{name}: the screen shows \"{text}\"",
                str({t: {d: round(s, 2) for d, s in p.items()} for t, p in own.items()}))


def check_run(c, name, watched, destination):
    """The page through one run: panel texts in order and each on the screen, both meters moving,
    the final state."""
    c.equal(f"{name}: panel texts in order", watched["texts"], PANEL_TEXTS)
    check_statuses_seen(c, name, watched["screen"])
    forms = watched["forms"]
    during = [f["by_name"] for f in forms if f["by_name"]["Filemeter"]["visible"]]
    captions = []
    for by in during:
        cap = by["Filemeter"]["caption"]
        if cap and (not captions or captions[-1] != cap):
            captions.append(cap)
    c.equal(f"{name}: the file meter names each output path", captions,
            [destination + "\\Fenwisp.exe", destination + "\\Uninstall Fenwisp.exe"])
    totals = [by["TotalMeter"]["percent"] for by in during]
    c.check(totals == sorted(totals) and any(0 < t < 100 for t in totals), f"{name}: the total meter moves up",
            str(totals))
    uninstaller = [by["Filemeter"]["percent"] for by in during
                   if by["Filemeter"]["caption"].endswith("Uninstall Fenwisp.exe")]
    c.check(any(0 < p < 100 for p in uninstaller), f"{name}: the file meter moves through a file", str(uninstaller))
    c.check(during and all(not by["Prev"]["enabled"] and not by["Next"]["enabled"] and by["Exit"]["enabled"]
                           for by in during),
            f"{name}: Prev and Finish disabled while it runs")
    if not c.check(forms, f"{name}: the page answered at the end"):
        return False
    final = forms[-1]
    by = final["by_name"]
    if not c.equal(f"{name}: final panel and Exit",
                   (by["Panel1"]["caption"], by["Exit"]["caption"], by["Exit"]["tag"]), ("Done!", "Run", 1)):
        return False
    c.equal(f"{name}: final meters", (by["Filemeter"]["visible"], by["TotalMeter"]["visible"],
                                       by["TotalMeter"]["percent"]), (False, True, 100))
    c.check(not by["Label1"]["visible"], f"{name}: Label1 hidden")
    for label, top in (("AHMFadingLabel1", 216), ("AHMFadingLabel2", 232)):
        f = by[label]
        c.equal(f"{name}: {label} centred on the page", (f["left"], f["top"]),
                ((final["width"] - f["width"]) // 2, top))
    return True


def check_installed(c, d, name, destination, run_value=True):
    """Files, shortcuts and registry entries of a completed installation."""
    dest = d.host(destination)
    c.equal(f"{name}: the destination holds only the program",
            sorted(p.name for p in dest.iterdir()) if dest.is_dir() else None, ["Fenwisp.exe"])
    c.check(filecmp.cmp(dest / "Fenwisp.exe",
                                                                 d.product_dir / "Fenwisp.exe", shallow=False), f"{name}: the program is the product's")
    c.check(d.host(UNINSTALLER).is_file() and filecmp.cmp(d.host(UNINSTALLER),
                                                          d.product_dir / "Uninstall Fenwisp.exe", shallow=False),
            f"{name}: the uninstaller in the Windows folder is the product's")

    for (key, value), data in expected_values(destination, run_value).items():
        got = d.call("reg", "HKLM", key, value)
        c.equal(f"{name}: HKLM\\{key} {value}", (got.get("type"), got.get("data")), (REG_SZ, data))
    if not run_value:
        c.check(not d.call("reg", "HKLM", HKLM_RUN, "Fenwisp").get("value"),
                f"{name}: no start-with-Windows value")

    programs = d.call("reg", "HKCU", HKCU_SHELL_FOLDERS, "Programs").get("data", "")
    group = programs + "\\Tarnwick\\Fenwisp 2000 Pro"
    c.equal(f"{name}: the Start-menu group holds both shortcuts",
            sorted(p.name for p in d.host(group).iterdir()) if d.host(group).is_dir() else None,
            ["Fenwisp.lnk", "Uninstall Fenwisp.lnk"])
    links = {
        "Fenwisp.lnk": (destination + "\\Fenwisp.exe", "Fenwisp"),
        "Uninstall Fenwisp.lnk": (UNINSTALLER, "Uninstall Tarnwick Fenwisp 2000 Pro"),
    }
    for link, (target, description) in links.items():
        path = group + "\\" + link
        got = d.call("lnk", path)
        c.equal(f"{name}: {link} read back by TShellLink",
                {k: got.get(k) for k in ("ProgramFile", "Description", "WorkingDirectory", "Arguments", "IconFile",
                                         "WindowState")},
                {"ProgramFile": target, "Description": description, "WorkingDirectory": destination + "\\",
                 "Arguments": "", "IconFile": "", "WindowState": "wsNormal"})
        info = lnkinfo(d.host(path))
        c.equal(f"{name}: {link} read by lnkinfo",
                (info.get("Local path"), info.get("Description"), info.get("Working directory")),
                (target, description, destination + "\\"))


def lnkinfo(path):
    """lnkinfo's "name : value" lines as a dictionary."""
    out = subprocess.run(["lnkinfo", str(path)], capture_output=True, text=True, errors="replace").stdout
    fields = {}
    for line in out.splitlines():
        if ":" in line and line.startswith("\t") and not line.startswith("\t\t"):
            key, _, value = line.strip().partition(":")
            fields.setdefault(key.strip(), value.strip())
    return fields


def check_removed(c, d, destination, programs):
    c.check(d.wait(lambda: not d.host(destination).exists(), 30), "uninstall: the destination folder is gone")
    c.check(d.wait(lambda: not d.host(UNINSTALLER).exists(), 60),
            "uninstall: the uninstaller removes its own copy")
    c.check(not d.host(programs + "\\Tarnwick").exists(), "uninstall: the Start-menu group is gone")
    c.check(not d.call("reg", "HKLM", HKLM_PRODUCT)["key"], "uninstall: the product key is gone")
    c.check(not d.call("reg", "HKLM", HKLM_RUN, "Fenwisp").get("value"), "uninstall: the Run value is gone")
    c.check(not d.call("reg", "HKLM", HKLM_UNINSTALL)["key"], "uninstall: the uninstall entry is gone")
    c.check(d.wait(lambda: not d.product_window(), 15), "uninstall: the product is closed")


# --- the runs ------------------------------------------------------------------------------------


def first_install(c, d):
    """1. A clean prefix. Returns the destination, or None when the run did not complete."""
    destination = d.to_install_page()
    c.equal("the proposed destination", destination, DESTINATION)
    watched = d.finish_and_follow(shot="07-extracting.png")
    c.check((d.shots / "07-extracting.png").exists(), "the extraction screenshot was taken")
    if not d.finished(c, "first install", watched, destination):
        return None
    c.check(d.done_shot("08-done.png"), "the red notes pulse on the finished page")
    check_installed(c, d, "first install", destination)
    if not d.press_run(c, "first install"):
        return None
    d.shot("09-product.png")
    return destination


def second_install(c, d, destination):
    """2. Over the first, with the product running and both of its files damaged. A damaged file
    takes the old one's name only, so the running copy keeps its own image."""
    for path in (d.host(destination) / "Fenwisp.exe", d.host(UNINSTALLER)):
        damaged = path.with_name("damaged.tmp")
        damaged.write_bytes(b"damaged")
        os.replace(damaged, path)
    c.check(d.product_window(), "second install: the product runs before Finish")
    d.to_install_page()
    watched = d.finish_and_follow()
    if not d.finished(c, "second install", watched, destination):
        return False
    c.check(not d.product_window(), "second install: step 1 closed the running product")
    check_installed(c, d, "second install", destination)
    return d.press_run(c, "second install")


def uninstall(c, d, destination):
    """3. The uninstaller, by the command line the installation registered."""
    command = d.call("reg", "HKLM", HKLM_UNINSTALL, "UninstallString").get("data", "")
    programs = d.call("reg", "HKCU", HKCU_SHELL_FOLDERS, "Programs").get("data", "")
    c.check(d.call("run", command).get("started"), "uninstall: the registered command starts", command)
    box = d.wait_box()
    if c.check(box, "uninstall: asks for confirmation"):
        d.answer_box(box, "Yes")
        box = d.wait(lambda: next((b for b in d.message_boxes() if "was removed" in b["text"]), None), 30)
        if c.check(box, "uninstall: reports the removal", str(d.message_boxes())):
            d.answer_box(box, "OK")
    check_removed(c, d, destination, programs)


def unchecked_install(c, d, destination):
    """4. The start-with-Windows box cleared."""
    d.to_install_page(clear_checkbox=True)
    watched = d.finish_and_follow()
    if not d.finished(c, "unchecked", watched, destination):
        return False
    check_installed(c, d, "unchecked", destination, run_value=False)
    return d.press_run(c, "unchecked")


def missing_parent(c, d):
    """5. A destination whose parent folder does not exist."""
    d.wine_reg("add", "HKLM\\" + HKLM_CURRENT_VERSION, "/v", "ProgramFilesPath", "/t", "REG_SZ",
               "/d", "C:\\No Such Parent", "/f")
    destination = d.to_install_page()
    c.equal("missing parent: the proposed destination", destination,
            "C:\\No Such Parent\\Tarnwick Fenwisp 2000 Pro")
    d.click_button("TCopyForm", "Next")
    box = d.wait_box()
    if c.check(box, "missing parent: the run stops with an error"):
        c.equal("missing parent: the error", (box["text"], box["icon"]), ("Invalid filename.", True))
        d.shot("10-invalid-filename.png")
        d.answer_box(box, "OK")
    page = d.shown_form("TCopyForm")
    by = page["by_name"]
    c.equal("missing parent: only Exit is usable",
            (by["Prev"]["enabled"], by["Next"]["enabled"], by["Exit"]["enabled"], by["Exit"]["caption"],
             by["Exit"]["tag"]), (False, False, True, "Exit", 0))
    c.equal("missing parent: the page as the failing step left it",
            (by["Panel1"]["caption"], by["Panel1"]["visible"], by["Filemeter"]["visible"]),
            ("Extracting Files", True, True))
    c.check(not d.host("C:\\No Such Parent").exists(), "missing parent: nothing created")
    d.click_button("TCopyForm", "Exit")
    box = d.wait_box()
    if c.check(box, "missing parent: Exit asks for confirmation"):
        d.answer_box(box, "Yes")
        c.check(d.wait(lambda: not d.running(), 30), "missing parent: Yes ends the installer")


def run(args):
    c = Checks()
    d = Desk(args)
    try:
        d.wine.fresh_prefix()
        # Each run builds on the one before; one that does not complete ends the series.
        destination = first_install(c, d)
        if destination is None or not second_install(c, d, destination):
            return c
        uninstall(c, d, destination)
        if not unchecked_install(c, d, destination):
            return c
        missing_parent(c, d)
    except RuntimeError as e:
        c.check(False, "the runs went through", str(e))
    finally:
        d.close()
    return c


def parse_run_args(doc):
    """The command line every test that runs the whole installation takes."""
    p = argparse.ArgumentParser(description=doc, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--setup", required=True)
    p.add_argument("--driver", required=True)
    p.add_argument("--product-dir", required=True, help="where Fenwisp.exe and its uninstaller were built")
    p.add_argument("--build-dir", required=True)
    p.add_argument("--shots", required=True)
    p.add_argument("--display", help="use this X display instead of a private Xvfb")
    return p.parse_args()


def main():
    args = parse_run_args(__doc__)
    started = time.time()
    c = run(args)
    print(f"screenshots in {args.shots} ({time.time() - started:.0f} s)")
    return c.summary()


if __name__ == "__main__":
    sys.exit(main())
