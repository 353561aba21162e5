"""Runs Setup.exe under Wine in a virtual X server and drives it through wizdrive.exe.

The pieces, each usable on its own:
  XServer      a private Xvfb display (a free number is picked), or an existing $DISPLAY
  WineDesktop  Setup.exe on a named Wine virtual desktop in its own prefix
  Driver       wizdrive.exe joined to that desktop: one command in, one JSON answer out
  Driven       the queries, waits and actions every test makes through a driver
  Session      all three together for one run of Setup.exe (a Driven)

Used by test_wizard.py (the checked end-to-end run) and walk.py (the unchecked walk through the
pages that scripts/run performs when there is no display).
"""

import ctypes
import ctypes.util
import hashlib
import json
import os
import shutil
import signal
import subprocess
import threading
import time
from pathlib import Path

REPO = Path(__file__).resolve().parents[2]
WINE_RUN = REPO / "scripts" / "wine-run"
WINESERVER = "/usr/lib/wine/wineserver64"

PRODUCT = "Tarnwick Fenwisp 2000 Pro"


def windows_path(path):
    """The Wine path of a host path (drive Z: is the host's root)."""
    return "Z:" + str(Path(path).resolve()).replace("/", "\\")


class _XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]


class ScreenReader:
    """Reads a rectangle of the X screen straight from the server, in a few milliseconds where a
    screenshot through `import` takes half a second: fast enough to follow what a window shows
    from one moment to the next."""

    def __init__(self, display):
        x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XDefaultRootWindow.restype = ctypes.c_ulong
        x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x11.XGetImage.restype = ctypes.POINTER(_XImage)
        x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                  ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        x11.XFree.argtypes = [ctypes.c_void_p]
        x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.x11 = x11
        self.display = x11.XOpenDisplay(display.encode())
        if not self.display:
            raise RuntimeError(f"cannot open X display {display}")
        self.root = x11.XDefaultRootWindow(self.display)

    def digest(self, x, y, width, height):
        """A short digest of the pixels of the rectangle (clipped to the screen's left edge)."""
        z_pixmap, all_planes = 2, 0xFFFFFFFF
        image = self.x11.XGetImage(self.display, self.root, max(x, 0), y, width, height, all_planes, z_pixmap)
        if not image:
            return None
        data = ctypes.string_at(image.contents.data, image.contents.bytes_per_line * image.contents.height)
        self.x11.XFree(image.contents.data)
        self.x11.XFree(image)
        return hashlib.sha1(data).hexdigest()[:12]

    def close(self):
        if self.display:
            self.x11.XCloseDisplay(self.display)
            self.display = None


class XServer:
    def __init__(self, display=None, size="1024x768", first=57):
        self.display = display
        self.size = size
        self.first = first
        self.process = None

    def start(self):
        if self.display:
            return self
        for number in range(self.first, self.first + 60):
            if not os.path.exists(f"/tmp/.X11-unix/X{number}") and not os.path.exists(f"/tmp/.X{number}-lock"):
                break
        else:
            raise RuntimeError("no free X display number")
        self.process = subprocess.Popen(
            ["Xvfb", f":{number}", "-screen", "0", f"{self.size}x24", "-nolisten", "tcp"],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.display = f":{number}"
        deadline = time.time() + 20
        while not os.path.exists(f"/tmp/.X11-unix/X{number}"):
            if self.process.poll() is not None or time.time() > deadline:
                raise RuntimeError("Xvfb did not start")
            time.sleep(0.1)
        return self

    def stop(self):
        if self.process is not None:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
            self.process = None

    def screenshot(self, path):
        Path(path).parent.mkdir(parents=True, exist_ok=True)
        subprocess.run(["import", "-window", "root", "-display", self.display, str(path)],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def pixel(self, image, x, y):
        """The (r, g, b) of one pixel of a screenshot."""
        out = subprocess.run(["convert", str(image), "-format",
                              f"%[fx:int(255*p{{{x},{y}}}.r)],%[fx:int(255*p{{{x},{y}}}.g)],%[fx:int(255*p{{{x},{y}}}.b)]",
                              "info:"], capture_output=True, text=True, check=True).stdout
        return tuple(int(v) for v in out.split(","))


class FrameRecorder:
    """Screenshots taken one after another in the background, for what passes too quickly to
    catch on demand (the backdrop's fade before the first page appears)."""

    def __init__(self, x, folder, limit=40):
        self.x = x
        self.folder = Path(folder)
        self.limit = limit
        self.frames = []
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._run, daemon=True)

    def start(self):
        shutil.rmtree(self.folder, ignore_errors=True)
        self.folder.mkdir(parents=True)
        self._thread.start()
        return self

    def _run(self):
        while not self._stop.is_set() and len(self.frames) < self.limit:
            path = self.folder / f"frame-{len(self.frames):03}.png"
            try:
                self.x.screenshot(path)
                self.frames.append(path)
            except subprocess.CalledProcessError:
                pass
            time.sleep(0.05)

    def stop(self):
        self._stop.set()
        self._thread.join(30)
        return self.frames


class WineDesktop:
    """A Wine prefix of its own and a program started on a named virtual desktop."""

    def __init__(self, prefix, display, name="Fenwisp", size="1024x768"):
        self.prefix = Path(prefix).resolve()
        self.display = display
        self.name = name
        self.size = size
        self.process = None

    def env(self):
        env = dict(os.environ)
        env["WINEPREFIX"] = str(self.prefix)
        env["DISPLAY"] = self.display
        env.setdefault("WINEDEBUG", "-all")
        return env

    def fresh_prefix(self):
        """Starts from a new prefix, so that nothing an earlier run wrote is found."""
        self.kill_all()
        shutil.rmtree(self.prefix, ignore_errors=True)
        Path(str(self.prefix) + ".lock").unlink(missing_ok=True)
        # wine-run creates the prefix (wineboot) on first use.
        subprocess.run([str(WINE_RUN), "cmd", "/c", "exit"], env=self.env(),
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300)

    def start(self, program):
        self.process = subprocess.Popen(
            [str(WINE_RUN), "explorer", f"/desktop={self.name},{self.size}", windows_path(program)],
            env=self.env(), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
        return self

    def kill_all(self):
        """Ends every process of this prefix (only this run's: the prefix is its own)."""
        if self.prefix.exists():
            subprocess.run([WINESERVER, "-k"], env=self.env(), stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, timeout=60)
        if self.process is not None:
            try:
                os.killpg(self.process.pid, signal.SIGKILL)
            except (ProcessLookupError, PermissionError):
                pass
            self.process = None


class Driver:
    def __init__(self, driver_exe, desktop):
        self.exe = driver_exe
        self.desktop = desktop
        self.process = None

    def start(self, timeout=90):
        deadline = time.time() + timeout
        while True:
            self.process = subprocess.Popen(
                [str(WINE_RUN), windows_path(self.exe), self.desktop.name], env=self.desktop.env(),
                stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                encoding="latin-1", bufsize=1)
            answer = self.call("find", "TApplication", "") if self.process.poll() is None else None
            if answer is not None and "error" not in answer:
                return self
            self.stop()
            if time.time() > deadline:
                raise RuntimeError("the driver could not join the wizard's desktop")
            time.sleep(1)

    def call(self, *args):
        try:
            self.process.stdin.write("\t".join(str(a) for a in args) + "\n")
            self.process.stdin.flush()
            line = self.process.stdout.readline()
        except (BrokenPipeError, OSError):
            return None
        if not line:
            return None
        return json.loads(line)

    def stop(self):
        if self.process is not None:
            try:
                self.call("quit")
                self.process.wait(10)
            except (subprocess.TimeoutExpired, ValueError):
                self.process.kill()
            self.process = None


class Driven:
    """What a test asks of the wizard through its driver: self.driver (a Driver) and self.x (the
    XServer) are set by the class that starts them."""

    driver = None
    x = None

    # --- queries ---
    def call(self, *args):
        answer = self.driver.call(*args)
        if answer is None:
            raise RuntimeError(f"the driver gave no answer to {args[0]}")
        return answer

    def windows(self, cls="", title=""):
        return self.call("find", cls, title)["windows"]

    def window(self, cls):
        found = self.windows(cls)
        return found[0] if found else None

    def visible(self, cls="", title=""):
        return next((w for w in self.windows(cls, title) if w["visible"]), None)

    def describe(self, hwnd):
        return self.call("describe", hwnd)

    def form(self, cls, window=None):
        """The form's own description, with its components by name (shown or hidden)."""
        w = window or self.window(cls)
        if w is None:
            return None
        d = self.describe(w["hwnd"])
        d["window"] = w
        d["by_name"] = {c["name"]: c for c in d.get("components", [])}
        return d

    def shown_form(self, cls, timeout=30.0):
        """The form once it is shown (None when it is not within the timeout)."""
        w = self.wait_visible(cls, timeout)
        return self.form(cls, w) if w else None

    def message_boxes(self):
        return self.call("msgbox")["boxes"]

    def running(self):
        return bool(self.windows("TApplication") or self.windows("Tbackform"))

    # --- waiting ---
    def wait(self, what, timeout=30.0, interval=0.1):
        """Polls what() until it gives something true; returns it, or None after the timeout."""
        deadline = time.time() + timeout
        while True:
            value = what()
            if value:
                return value
            if time.time() > deadline:
                return None
            time.sleep(interval)

    def wait_visible(self, cls, timeout=30.0):
        return self.wait(lambda: self.visible(cls), timeout)

    def wait_hidden(self, cls, timeout=30.0):
        return self.wait(lambda: all(not w["visible"] for w in self.windows(cls)), timeout)

    def wait_box(self, timeout=30.0):
        return self.wait(lambda: next(iter(self.message_boxes()), None), timeout)

    # --- actions ---
    def click(self, hwnd):
        self.call("click", hwnd)

    def click_button(self, form_cls, name):
        """Presses a button of a form once the form is shown."""
        f = self.shown_form(form_cls)
        if f is None:
            raise RuntimeError(f"{form_cls} is not shown")
        self.click(f["by_name"][name]["hwnd"])

    def answer_box(self, box, text):
        button = next(b for b in box["buttons"] if b["text"].replace("&", "") == text)
        self.click(button["hwnd"])

    def keys(self, *keys):
        env = dict(os.environ, DISPLAY=self.x.display)
        subprocess.run(["xdotool", "key", "--delay", "100", *keys], env=env, check=True)

    def screenshot(self, path):
        # Let the last repaint reach the screen.
        time.sleep(0.5)
        self.x.screenshot(path)

    def screen_rect(self, form, component):
        """Where a component of a described form is on the screen: (x, y, width, height)."""
        border = (form["width"] - form["clientWidth"]) // 2
        x = form["left"] + border + component["left"]
        y = form["top"] + form["height"] - form["clientHeight"] - border + component["top"]
        return x, y, component["width"], component["height"]


class Session(Driven):
    """Setup.exe on a virtual desktop with a driver beside it."""

    def __init__(self, setup, driver, prefix, display=None, fresh=True, frames=None):
        self.frames_dir = frames
        self.recorder = None
        self.setup = setup
        self.x = XServer(display)
        self.fresh = fresh
        self.prefix = prefix
        self.wine = None
        self.driver_exe = driver
        self.driver = None

    def __enter__(self):
        self.x.start()
        self.wine = WineDesktop(self.prefix, self.x.display)
        if self.fresh:
            self.wine.fresh_prefix()
        self.wine.start(self.setup)
        if self.frames_dir is not None:
            self.recorder = FrameRecorder(self.x, self.frames_dir).start()
        self.driver = Driver(self.driver_exe, self.wine).start()
        return self

    def __exit__(self, *exc):
        if self.recorder is not None:
            self.recorder.stop()
        if self.driver is not None:
            self.driver.stop()
        if self.wine is not None:
            self.wine.kill_all()
        self.x.stop()

    def backdrop_frame(self):
        """Stops the recorder and returns the last frame that shows the backdrop alone: its
        gradient (left and right edges differ) and no page in the middle yet (a page's face is a
        light grey)."""
        chosen = None
        for frame in self.recorder.stop():
            left, right, middle = (self.x.pixel(frame, x, 400) for x in (8, 1015, 512))
            page = middle[0] == middle[1] == middle[2] and middle[0] > 200
            if left != right and not page:
                chosen = frame
        return chosen
