#!/usr/bin/env python3
"""Walks the wizard's pages in a virtual X server and saves a screenshot of each: the backdrop,
the licence page, the destination page, the install page and the exit confirmation. Nothing is
checked and nothing is installed: the walk ends with Exit answered Yes.

    walk.py --setup build/win64/setup/Setup.exe --driver build/win64/tests/e2e/wizdrive.exe \\
            --build-dir build/win64 --shots build/win64/screenshots/walk
"""

import argparse
import shutil
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from wizdrive import Session  # noqa: E402


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--setup", required=True)
    p.add_argument("--driver", required=True)
    p.add_argument("--build-dir", required=True)
    p.add_argument("--shots", required=True)
    args = p.parse_args()
    shots = Path(args.shots)
    shots.mkdir(parents=True, exist_ok=True)
    prefix = Path(args.build_dir) / "wineprefix-walk"
    with Session(args.setup, args.driver, prefix, fresh=False, frames=Path(args.build_dir) / "walk-frames") as s:
        if not s.wait_visible("Tlicform", 120):
            print("the licence page did not appear", file=sys.stderr)
            return 1
        frame = s.backdrop_frame()
        if frame is not None:
            shutil.copy(frame, shots / "1-backdrop.png")
        s.screenshot(shots / "2-licence.png")
        s.click_button("Tlicform", "Next")
        s.wait_visible("Tpathform")
        s.screenshot(shots / "3-destination.png")
        s.click_button("Tpathform", "Next")
        s.wait_visible("TCopyForm")
        s.screenshot(shots / "4-install.png")
        s.click_button("TCopyForm", "Exit")
        box = s.wait_box()
        if box:
            s.screenshot(shots / "5-exit-confirmation.png")
            s.answer_box(box, "Yes")
            s.wait(lambda: not s.running(), 30)
    print(f"screenshots in {shots}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
