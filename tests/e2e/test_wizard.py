#!/usr/bin/env python3
"""The wizard from start to Exit, as a person goes through it, under Wine.

Starts Setup.exe on a fresh prefix, waits for the backdrop's fade to reveal the licence page, checks
every text the pages show and the backdrop's final state, walks Next and Prev, browses for a folder,
answers the exit confirmation No and then Yes, and checks that nothing was written. A screenshot of
every stage goes to --shots. Ends with "N passed, N failed".
"""

import argparse
import shutil
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "support"))
from checks import Checks  # noqa: E402
from wizdrive import PRODUCT, Session  # noqa: E402

CONFIRM_TEXT = "You have chosen to exit installation. Are you sure?"
DESTINATION = "C:\\Program Files\\Tarnwick Fenwisp 2000 Pro"

# Designed texts, and what the backdrop's personalisation makes of them.
LICENCE_TEXTS = {
    "Label1": "Welcome to Tarnwick Fenwisp 2000 Pro Installation Program. This Program  will install "
              "Tarnwick Fenwisp 2000 Pro on your computer",
    "Label2": "It is strongly recommended that you exit all Windows programs\r\nbefore running this setup pregram",
    "Label3": "Click Exit to Exit Setup and  then close all programs you \r\n"
              "have running. Click Next to continue with the Setup program",
    "Label5": "Warning:",
}
PATH_LABEL = ("Setup will install Tarnwick Fenwisp 2000 Pro in the following folder.\r\n"
              "To install to this folder, click Next.\r\n"
              "To install to a different folder, click Browse, and select another\r\n"
              "folder.")
COPY_LABEL = "Setup is now ready to install Tarnwick Fenwisp 2000 Pro\r\non your computer. Click Finish to finish setup."
CHECKBOX = "Automatically run Tarnwick Fenwisp 2000 Pro on Windows startup(recommended)"


def rgb(r, g, b):
    return r + 256 * g + 65536 * b


def page_layout(c, form, name):
    """The layout every page shares: the line, the three buttons, the default and the tab order."""
    by = form["by_name"]
    c.equal(f"{name} client size", (form["clientWidth"], form["clientHeight"]), (471, 326))
    c.equal(f"{name} font", (form["font"], form["fontHeight"]), ("MS Sans Serif", -11))
    c.equal(f"{name} bevel", (by["Bevel1"]["left"], by["Bevel1"]["top"], by["Bevel1"]["width"]), (10, 280, 455))
    for button, left in (("Prev", 144), ("Next", 216), ("Exit", 376)):
        b = by[button]
        c.equal(f"{name} {button} bounds", (b["left"], b["top"], b["width"], b["height"]), (left, 296, 75, 25))
    c.check(by["Next"]["default"], f"{name} Next is the default button")
    order = [by[b]["tabOrder"] for b in ("Exit", "Prev", "Next")]
    c.check(order == sorted(order), f"{name} tab order Exit, Prev, Next", str(order))
    w = form["window"]
    c.check(w["caption"] and not w["sysmenu"], f"{name} has a title bar without system menu")
    # Centred on the 1024 x 768 screen.
    left, top, right, bottom = w["rect"]
    c.check(abs((left + right) - 1024) <= 1 and abs((top + bottom) - 768) <= 1, f"{name} centred", str(w["rect"]))


def centred(c, name, form, label):
    c.equal(f"{name} centred with AlignCenter", label["left"], (form["width"] - label["width"]) // 2)

def startup_and_fade(c, s, shots):
    """Start-up and fade; False when the wizard never got as far as its first page."""
    back = s.wait_visible("Tbackform", 120)
    if not c.check(back, "the backdrop appears"):
        return False
    c.check(back["maximized"] and not back["caption"] and back["rect"] == [0, 0, 1024, 768],
            "the backdrop is maximised and borderless", str(back))
    c.check(not back["enabled"], "the backdrop is disabled")
    # Without them caption buttons show as letters and the pages' small text runs words together.
    for face in ("Marlett", "MS Sans Serif"):
        c.equal(f"the prefix has the {face} font", s.call("font", face), {"installed": True, "face": face})

    lic = s.wait_visible("Tlicform", 60)
    if not c.check(lic, "the licence page appears after the fade"):
        return False
    # The backdrop on its own lasts only as long as the first fade phase: pick it from the
    # frames recorded since the start.
    frame = s.backdrop_frame()
    if frame is not None:
        shutil.copy(frame, shots / "01-backdrop.png")
    else:
        print("note: the fade passed before a frame of the backdrop alone was taken")
    # Phase 2 ends with the caption centred and the timer stopped.
    done = s.wait(lambda: (lambda f: f if not f["by_name"]["THTimer"]["enabled"] else None)(s.form("Tbackform")), 30)
    c.check(done, "the fade ends")
    bf = s.form("Tbackform")
    by = bf["by_name"]
    c.equal("fade end colour", by["Fill"]["endColor"], rgb(10, 15, 15))
    c.equal("fade start colour", by["Fill"]["color"], rgb(144, 240, 240))
    c.equal("gradient colours", by["Fill"]["colorCount"], 200)
    c.equal("fade phase", by["THTimer"]["tag"], 1)
    cap = by["LMDGraphicLabel1"]
    c.equal("backdrop caption", cap["caption"], PRODUCT + " Installation")
    c.equal("backdrop caption centred", (cap["left"], cap["top"]), ((1024 - cap["width"]) // 2, 24))
    c.equal("backdrop caption size", (cap["width"], cap["height"]), (569, 104))

    title = PRODUCT + "setup"
    c.equal("application title", bf["title"], title)
    app = s.window("TApplication")
    c.equal("application window title", app and app["text"], title)
    return True


def page_texts(c, s, shots):
    """The texts of every page."""
    lf = s.form("Tlicform")
    c.equal("licence window title", lf["window"]["text"], PRODUCT + " Installation - Licence Agreement")
    c.check(lf["window"]["topmost"], "licence page stays on top")
    for name, text in LICENCE_TEXTS.items():
        c.equal(f"licence {name}", lf["by_name"][name]["caption"], text)
    c.check(lf["by_name"]["Label4"]["caption"].startswith(" " * 19 + "This"),
            "licence Label4 begins with nineteen blanks")
    c.check(lf["by_name"]["Label5"]["bold"] and lf["by_name"]["Label5"]["fontColor"] == rgb(255, 0, 0),
            "licence Label5 is bold red")
    c.equal("licence Label1 is fixed and wraps",
            (lf["by_name"]["Label1"]["width"], lf["by_name"]["Label1"]["height"], lf["by_name"]["Label1"]["wordWrap"]),
            (297, 41, True))
    c.check(not lf["by_name"]["Prev"]["enabled"], "licence Prev is disabled")
    page_layout(c, lf, "licence")

    pf = s.form("Tpathform")
    c.equal("destination window title", pf["window"]["text"], PRODUCT + " Installation - Installation Path Selection")
    c.equal("destination Label1", pf["by_name"]["Label1"]["caption"], PATH_LABEL)
    centred(c, "destination Label1", pf, pf["by_name"]["Label1"])
    c.equal("destination check box", pf["by_name"]["CheckBox1"]["caption"], CHECKBOX)
    c.equal("proposed destination", pf["by_name"]["path"]["caption"], DESTINATION)
    c.check(not pf["visible"], "destination pages hidden during licence")
    page_layout(c, pf, "destination")
    tabs = pf["by_name"]
    c.check(tabs["GroupBox1"]["tabOrder"] < tabs["Exit"]["tabOrder"] < tabs["CheckBox1"]["tabOrder"],
            "destination tab order: group box first, check box last")

    cf = s.form("TCopyForm")
    c.equal("install window title", cf["window"]["text"], PRODUCT + " Installation - Start Installation")
    c.equal("install Label1", cf["by_name"]["Label1"]["caption"], COPY_LABEL)
    centred(c, "install Label1", cf, cf["by_name"]["Label1"])
    c.equal("install Finish caption", cf["by_name"]["Next"]["caption"], "Finish")
    fading = cf["by_name"]["AHMFadingLabel2"]
    c.equal("install fading note", (fading["caption"], fading["left"], fading["visible"]),
            ("In the Settings-->About menu of " + PRODUCT, -600, False))
    c.check(not any(cf["by_name"][n]["visible"] for n in ("Filemeter", "TotalMeter", "Panel1")),
            "install meters and panel hidden")
    page_layout(c, cf, "install")
    s.screenshot(shots / "02-licence.png")


def exit_answered_no(c, s, shots):
    """Exit answered No stays on the page."""
    s.click_button("Tlicform", "Exit")
    box = s.wait_box()
    if c.check(box, "Exit asks for confirmation"):
        c.equal("confirmation text", box["text"], CONFIRM_TEXT)
        c.equal("confirmation buttons", [b["text"].replace("&", "") for b in box["buttons"]], ["Yes", "No"])
        c.check(box["icon"], "confirmation has an icon")
        s.screenshot(shots / "03-exit-confirmation.png")
        s.answer_box(box, "No")
        c.check(s.wait(lambda: not s.message_boxes(), 10), "No closes the confirmation")
        c.check(s.wait_visible("Tlicform", 5), "No leaves the licence page shown")


def next_and_prev(c, s, shots):
    """Next and Prev: the next page is shown before the current one is hidden."""
    before = s.form("Tlicform")["stamp"]
    s.click_button("Tlicform", "Next")
    c.check(s.wait_visible("Tpathform"), "Next shows the destination page")
    c.check(s.wait_hidden("Tlicform"), "Next hides the licence page")
    shown, hidden = s.form("Tpathform")["stamp"], s.form("Tlicform")["stamp"]
    c.check(before < shown < hidden, "Next shows the next page, then hides its own", f"{before} {shown} {hidden}")
    pf = s.form("Tpathform")
    c.check(pf["by_name"]["CheckBox1"]["checked"], "check box checked")
    s.screenshot(shots / "04-destination.png")

    s.click_button("Tpathform", "Prev")
    c.check(s.wait_visible("Tlicform"), "Prev shows the licence page")
    c.check(s.wait_hidden("Tpathform"), "Prev hides the destination page")
    c.check(s.form("Tlicform")["stamp"] < s.form("Tpathform")["stamp"],
            "Prev shows the previous page, then hides its own")
    s.click_button("Tlicform", "Next")
    c.check(s.wait_visible("Tpathform"), "Next again shows the destination page")


def browse(c, s, shots):
    """Browse: cancelled, then a drive root."""
    s.click_button("Tpathform", "Button1")
    dialog = s.wait(lambda: next((w for w in s.windows("#32770") if w["visible"]), None), 15)
    if c.check(dialog, "Browse opens the folder dialog"):
        s.screenshot(shots / "05-browse.png")
        cancel = next(w for w in s.call("children", dialog["hwnd"])["children"] if w["text"] == "Cancel")
        s.click(cancel["hwnd"])
        s.wait(lambda: not any(w["visible"] for w in s.windows("#32770")), 10)
        c.equal("Browse cancelled keeps the destination",
                s.form("Tpathform")["by_name"]["path"]["caption"], DESTINATION)

        s.click_button("Tpathform", "Button1")
        dialog = s.wait(lambda: next((w for w in s.windows("#32770") if w["visible"]), None), 15)
        picked = s.call("tree", dialog["hwnd"], "(C:)")
        c.check("selected" in picked, "the tree is rooted at My Computer and offers drive C:", str(picked))
        ok = next(w for w in s.call("children", dialog["hwnd"])["children"] if w["text"] == "OK")
        s.click(ok["hwnd"])
        s.wait(lambda: not any(w["visible"] for w in s.windows("#32770")), 10)
        c.equal("Browse to a drive root gives the root with its backslash",
                s.form("Tpathform")["by_name"]["path"]["caption"], "C:\\")


def state_kept_across_pages(c, s, shots):
    """The check box and the destination survive Prev and Next."""
    s.click(s.form("Tpathform")["by_name"]["CheckBox1"]["hwnd"])
    c.check(s.wait(lambda: not s.form("Tpathform")["by_name"]["CheckBox1"]["checked"], 5), "the check box can be cleared")
    s.click_button("Tpathform", "Next")
    c.check(s.wait_visible("TCopyForm"), "Next shows the install page")
    c.check(s.wait_hidden("Tpathform"), "Next hides the destination page")
    s.screenshot(shots / "06-install.png")
    s.click_button("TCopyForm", "Prev")
    c.check(s.wait_visible("Tpathform"), "Prev from the install page shows the destination page")
    pf = s.form("Tpathform")
    c.equal("destination kept across Next and Prev", pf["by_name"]["path"]["caption"], "C:\\")
    c.check(not pf["by_name"]["CheckBox1"]["checked"], "check box state kept")


def keyboard(c, s):
    """The keyboard: Tab walks the tab order, Enter presses the default button."""
    pf = s.form("Tpathform")
    s.click(pf["by_name"]["CheckBox1"]["hwnd"])
    c.check(s.wait(
        lambda: (s.call("focus").get("focus") or {}).get("class") == "TCheckBox"
        and s.form("Tpathform")["by_name"]["CheckBox1"]["checked"], 5), "a click on the check box focuses and checks it")
    walked = []
    for _ in range(5):
        s.keys("Tab")
        time.sleep(0.3)
        walked.append((s.call("focus").get("focus") or {}).get("text"))
    c.equal("Tab walks Browse, Exit, Prev, Next, the check box", walked,
            ["Browse", "Exit", "<< Prev", "Next >>", CHECKBOX])
    s.keys("Return")
    c.check(s.wait_visible("TCopyForm"), "Enter on the check box presses Next, the default button")


def backdrop_close_answered_no(c, s):
    """A close request to the backdrop, answered No."""
    back = s.window("Tbackform")
    s.call("close", back["hwnd"])
    box = s.wait_box()
    if c.check(box, "closing the backdrop asks for confirmation"):
        c.equal("backdrop confirmation text", box["text"], CONFIRM_TEXT)
        s.answer_box(box, "No")
        s.wait(lambda: not s.message_boxes(), 10)
        time.sleep(0.5)
        c.check(s.running() and s.wait_visible("TCopyForm", 5), "No keeps the wizard on its page")


def exit_answered_yes_writes_nothing(c, s):
    """Exit answered Yes ends the program, having written nothing."""
    s.click_button("TCopyForm", "Exit")
    box = s.wait_box()
    if c.check(box, "Exit on the install page asks"):
        s.answer_box(box, "Yes")
        c.check(s.wait(lambda: not s.running(), 30), "Yes ends the program")
    for key in ("Software\\Tarnwick", "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Fenwisp"):
        c.check(not s.call("reg", "HKLM", key)["key"], f"nothing written: HKLM\\{key}")
    c.check(not s.call("reg", "HKLM", "Software\\Microsoft\\Windows\\CurrentVersion\\Run", "Fenwisp").get("value"),
            "nothing written: Run value")
    for path in (DESTINATION, "C:\\temp.zip", "C:\\Fenwisp.exe"):
        c.check(not s.call("exists", path)["exists"], f"nothing written: {path}")


def run(args):
    c = Checks()
    shots = Path(args.shots)
    shots.mkdir(parents=True, exist_ok=True)
    prefix = Path(args.build_dir) / "wineprefix-e2e-wizard"
    frames = Path(args.build_dir) / "e2e-frames"
    with Session(args.setup, args.driver, prefix, display=args.display, frames=frames) as s:
        if not startup_and_fade(c, s, shots):
            return c
        page_texts(c, s, shots)
        exit_answered_no(c, s, shots)
        next_and_prev(c, s, shots)
        browse(c, s, shots)
        state_kept_across_pages(c, s, shots)
        keyboard(c, s)
        backdrop_close_answered_no(c, s)
        exit_answered_yes_writes_nothing(c, s)
    return c


def main():
    p = argparse.ArgumentParser(description=__doc__)
    p.add_argument("--setup", required=True)
    p.add_argument("--driver", required=True)
    p.add_argument("--build-dir", required=True)
    p.add_argument("--shots", required=True)
    p.add_argument("--display", help="use this X display instead of a private Xvfb")
    args = p.parse_args()
    started = time.time()
    c = run(args)
    print(f"screenshots in {args.shots} ({time.time() - started:.0f} s)")
    return c.summary()


if __name__ == "__main__":
    sys.exit(main())
