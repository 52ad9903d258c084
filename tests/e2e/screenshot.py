#!/usr/bin/env python3
"""Screenshot of the real window once it has scanned a folder, e.g. for the README.

usage: screenshot.py BUILD/vendrial FOLDER OUT.png     (runs its own Xvfb)"""

import os
import sys
import time

import x11


def main():
    binary, folder, out = os.path.abspath(sys.argv[1]), sys.argv[2], sys.argv[3]
    with x11.XServer():
        shoot(binary, folder, out)


def shoot(binary, folder, out):
    program = x11.Program(binary, [folder], cwd=os.path.dirname(binary))
    try:
        # Scanning turns the spinner; the window is still once the chart is in place.
        previous = None

        def settled():
            nonlocal previous
            shot = program.shot()
            still = previous is not None and shot.pixels == previous.pixels
            previous = shot
            time.sleep(0.3)
            return still

        x11.wait_for("the scan to end", settled, 300)
        program.shot(out)
    finally:
        program.stop()


if __name__ == "__main__":
    sys.exit(main())
