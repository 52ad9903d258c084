#!/usr/bin/env python3
"""The real program in a real X server: `vendrial FOLDER` opens its 760 x 565
window and scans at once; the chart shows the largest sub-folder as the red
slice from three o'clock, with legend and totals; a double-click on that slice
shows the sub-folder; File -> Exit ends the program with code 0. A real folder
named "[[Files]]" is deleted from its slice's menu: Enter in the confirmation
keeps it, Alt+Y removes it and nothing else. Move to Trash on the largest
slice greys it, and F5 scans the folder again without it. On the keyboard
alone, Tab reaches the chart, Down and Return go into the second folder and
BackSpace comes back. With the shown folder swapped for a link after the
scan, Move to Trash and Delete refuse and touch nothing.

usage: e2e_window.py BUILD/vendrial [--screenshot OUT.png]
Runs its own Xvfb; needs xdotool and ImageMagick's import."""

import contextlib
import math
import os
import shutil
import sys
import tempfile
import time

import x11

# The largest sub-folder, "big", holds 3.5 of the 4.1 MB: its red slice runs
# from three o'clock counter-clockwise past twelve, nine and six o'clock.
FIXTURE = {
    "big/inner1/a.bin": 2_000_000,
    "big/inner2/b.bin": 1_000_000,
    "big/c.bin": 500_000,
    "mid/m.bin": 400_000,
    "small/s.bin": 150_000,
    "top.bin": 50_000,
}


def is_red(rgb):
    r, g, b = rgb
    return r > 200 and g < 40 and b < 40


def find_pie(shot):
    """Centre and radius of the pie, from the red slice that touches the pie's
    top, left and bottom edges; None while no chart is drawn."""
    best_row, best_count = None, 0
    for y in range(0, shot.height, 4):
        n = shot.count(0, y, shot.width // 2, y + 1, is_red)
        if n > best_count:
            best_row, best_count = y, n
    if best_count < 100:
        return None
    # Flood the red area from that row, so that the legend's red swatch stays out.
    start = next((x, best_row) for x in range(shot.width // 2) if is_red(shot.at(x, best_row)))
    seen, todo = {start}, [start]
    while todo:
        x, y = todo.pop()
        for n in ((x + 1, y), (x - 1, y), (x, y + 1), (x, y - 1)):
            if n not in seen and 0 <= n[0] < shot.width and 0 <= n[1] < shot.height \
                    and is_red(shot.at(*n)):
                seen.add(n)
                todo.append(n)
    left = min(x for x, _ in seen)
    top = min(y for _, y in seen)
    bottom = max(y for _, y in seen)
    radius = (bottom - top) / 2
    return left + radius, top + radius, radius


def point_on_pie(pie, degrees, fraction):
    cx, cy, r = pie
    a = math.radians(degrees)
    return int(cx + fraction * r * math.cos(a)), int(cy - fraction * r * math.sin(a))


def ink(background):
    return lambda rgb: sum(abs(a - b) for a, b in zip(rgb, background)) > 150


def main():
    binary = os.path.abspath(sys.argv[1])
    png = sys.argv[sys.argv.index("--screenshot") + 1] if "--screenshot" in sys.argv else None
    for tool in ("xdotool", "import", "Xvfb"):
        if not shutil.which(tool):
            print("skipped: %s is not installed" % tool)
            return 77

    with x11.XServer():
        return (window_check_once_more_after_a_crashed_leak_check(binary, png)
                or check_delete_folder_named_like_files_row(binary)
                or check_trash_then_rescan(binary) or check_keyboard(binary)
                or check_parent_swap(binary))


def window_check_once_more_after_a_crashed_leak_check(binary, png):
    """Under AddressSanitizer, the leak check at the program's exit checked nothing
    when its own thread crashed; the check then runs once more."""
    try:
        return check_window(binary, png)
    except x11.LeakCheckCrashed as crash:
        print("note: %s; the window check runs once more" % crash)
        return check_window(binary, png)


def check_window(binary, png):
    folder = tempfile.mkdtemp(prefix="vendrial-e2e-")
    program = None
    try:
        x11.make_fixture(folder, FIXTURE)
        # The build folder holds the catalogues and style sheet, as a working directory should.
        program = x11.Program(binary, [folder], cwd=os.path.dirname(binary))
        assert program.geometry() == (760, 565), program.geometry()

        before = x11.wait_for("the scanned chart", lambda: (lambda s: s if find_pie(s) else None)(
            program.shot()), 20)
        assert (before.width, before.height) == (760, 565)
        cx, cy, r = pie = find_pie(before)
        assert r > 100, "pie too small: %r" % (pie,)

        # First slice from three o'clock counter-clockwise: red just above the
        # three o'clock ray, and the last slice (not red) just below it.
        assert is_red(before.at(*point_on_pie(pie, 8, 0.7))), before.at(*point_on_pie(pie, 8, 0.7))
        assert not is_red(before.at(*point_on_pie(pie, -8, 0.7)))

        # Legend beside the pie (sizes, swatches with a red one, names) and totals below it.
        background = before.at(int(cx + r) + 40, int(cy))
        legend = (int(cx + r) + 5, int(cy - r), before.width - 20, int(cy - r) + 70)
        totals = (int(cx + r) + 10, int(cy + r) - 10, int(cx + r) + 250, int(cy + r) + 65)
        assert before.count(*legend, ink(background)) > 200, "no legend drawn"
        assert before.count(*legend, is_red) > 50, "no red swatch in the legend"
        assert before.count(*totals, ink(background)) > 200, "no totals drawn"
        if png:
            program.shot(png)

        # Resting on a slice brings its tooltip, a pale box beside the pointer
        # (only in the active window); resting off the slices takes it away.
        # The tooltip is a window of its own: it shows on the screen's shot.
        program.focus()
        x, y = point_on_pie(pie, 90, 0.5)
        left, top = program.position()
        near = (left + x - 20, top + y - 20, left + x + 320, top + y + 120)
        pale = lambda: x11.screenshot("root").count(*near, lambda rgb: rgb == (255, 255, 220))
        for dx in (0, 2):  # a move that ends inside the slice starts the tooltip's timer
            program.move(x + dx, y + dx)
        x11.wait_for("the slice's tooltip", lambda: pale() > 1000, 15)
        program.move(int(cx), int(cy + r) + 40)
        x11.wait_for("the tooltip to go", lambda: pale() < 50, 15)

        # Into the largest sub-folder: its own slices, legend and totals replace the top level's.
        program.double_click(*point_on_pie(pie, 180, 0.5))
        # (The first click's selection alone changes the pie and legend; the totals change
        # only with the folder shown.)
        after = x11.wait_for("the sub-folder's totals", lambda: (lambda s: s if s.region(
            *totals) != before.region(*totals) else None)(program.shot()), 15)
        assert after.region(*legend) != before.region(*legend), "legend unchanged"
        # The pie stays in place. "big" holds inner1 (2 MB, red), inner2 (1 MB) and 0.5 MB
        # of files: red covers 4/7 of the pie, against 35/41 at the top level.
        assert is_red(after.at(*point_on_pie(pie, 8, 0.7))), "no red first slice"
        share = lambda s: s.count(int(cx - r), int(cy - r), int(cx + r) + 1, int(cy + r) + 1,
                                  is_red) / (math.pi * r * r)
        assert abs(share(after) - 4 / 7) < 0.05, share(after)
        assert abs(share(before) - 35 / 41) < 0.05, share(before)

        # File -> Exit: the item after Open Scan..., Save Scan As..., Compare
        # With Scan... and a separator, by keyboard once the menu is open.
        program.click(20, 10)
        x11.wait_for("the File menu", lambda: program.shot().region(0, 20, 200, 60)
                     != after.region(0, 20, 200, 60), 15)
        program.key("Down", "Down", "Down", "Down", "Return")
        code = program.wait(10)
        assert code == 0, "exit code %d after File -> Exit" % code
        print("ok: window 760x565, red first slice at three o'clock, legend and totals, "
              "a slice's tooltip, double-click into the sub-folder, File -> Exit with code 0")
        return 0
    finally:
        if program:
            program.stop()
        shutil.rmtree(folder, ignore_errors=True)


# The largest sub-folder is named like the row of the loose files.
DELETE_FIXTURE = {
    "[[Files]]/a.bin": 3_000_000,
    "keep/k.bin": 1_000_000,
    "loose.bin": 500_000,
}


def check_delete_folder_named_like_files_row(binary):
    folder = tempfile.mkdtemp(prefix="vendrial-e2e-")
    victim = os.path.join(folder, "[[Files]]")
    program = None
    try:
        x11.make_fixture(folder, DELETE_FIXTURE)
        program = x11.Program(binary, [folder], cwd=os.path.dirname(binary))
        shot = x11.wait_for("the scanned chart", lambda: (lambda s: s if find_pie(s) else None)(
            program.shot()), 20)
        pie = find_pie(shot)
        title = "Confirm Directory Delete"

        def ask():
            program.right_click(*point_on_pie(pie, 90, 0.5))  # the red slice: the folder
            x11.wait_for("the row menu", lambda: program.shot().region(0, 0, 760, 565)
                         != shot.region(0, 0, 760, 565), 15)
            program.key("d")  # &Delete
            box = x11.wait_for("the confirmation", lambda: program.find_window(title), 15)
            time.sleep(0.3)
            return box

        box = ask()
        program.key("Return")
        x11.wait_for("the confirmation to close", lambda: not program.find_window(title), 15)
        assert os.path.exists(os.path.join(victim, "a.bin")), "Enter deleted the folder"

        box = ask()
        if os.environ.get("E2E_SHOTS"):  # to look at by eye
            x11.screenshot(box, os.path.join(os.environ["E2E_SHOTS"], "confirm.png"))
        program.key("alt+y")
        x11.wait_for("the folder to go", lambda: not os.path.exists(victim), 15)
        assert os.path.exists(os.path.join(folder, "loose.bin")), "the loose files went too"
        assert os.path.exists(os.path.join(folder, "keep", "k.bin")), "a sibling went too"
        print("ok: folder named [[Files]] has a menu; Enter keeps it, Alt+Y deletes only it")
        return 0
    finally:
        if program:
            program.stop()
        shutil.rmtree(folder, ignore_errors=True)


# Three folders and no loose files. The red (largest) slice covers 4/5.2 of
# the top level (past six o'clock, as find_pie needs); inside "second" it
# covers 19/20, inside "first" all of it.
KEYS_FIXTURE = {
    "first/a.bin": 4_000_000,
    "second/x/x.bin": 950_000,
    "second/y/y.bin": 50_000,
    "third/t.bin": 200_000,
}
TOP_SHARE, SECOND_SHARE = 4 / 5.2, 19 / 20


def red_share(shot, pie):
    cx, cy, r = pie
    return shot.count(int(cx - r), int(cy - r), int(cx + r) + 1, int(cy + r) + 1,
                      is_red) / (math.pi * r * r)


def check_keyboard(binary):
    folder = tempfile.mkdtemp(prefix="vendrial-e2e-")
    program = None
    try:
        x11.make_fixture(folder, KEYS_FIXTURE)
        program = x11.Program(binary, [folder], cwd=os.path.dirname(binary))
        shot = x11.wait_for("the scanned chart", lambda: (lambda s: s if find_pie(s) else None)(
            program.shot()), 20)
        pie = cx, cy, r = find_pie(shot)
        area = (int(cx - r) - 4, int(cy - r) - 4, int(cx + r) + 5, int(cy + r) + 5)
        assert abs(red_share(shot, pie) - TOP_SHARE) < 0.05, red_share(shot, pie)

        # Tab along the window's controls until the chart takes the focus:
        # then its current row (the first) shows as an outline on its slice.
        program.focus()
        for _ in range(8):
            program.key("Tab")
            time.sleep(0.3)
            focused = program.shot()
            if focused.region(*area) != shot.region(*area):
                break
        else:
            raise AssertionError("Tab never reached the chart")

        program.key("Down", "Return")
        inside = x11.wait_for("the second folder", lambda: (lambda s: s if abs(
            red_share(s, pie) - SECOND_SHARE) < 0.05 else None)(program.shot()), 15)
        if os.environ.get("E2E_SHOTS"):
            x11.screenshot(program.window, os.path.join(os.environ["E2E_SHOTS"], "keys.png"))
        program.key("BackSpace")
        x11.wait_for("the top level again", lambda: abs(
            red_share(program.shot(), pie) - TOP_SHARE) < 0.05, 15)
        assert inside.width == 760
        print("ok: Tab reaches the chart; Down, Return go into the second folder; "
              "BackSpace comes back")
        return 0
    finally:
        if program:
            program.stop()
        shutil.rmtree(folder, ignore_errors=True)
def is_grey(rgb):
    return rgb == (120, 120, 120)


@contextlib.contextmanager
def own_trash():
    """A data folder of its own for the program started inside, so that its
    trash is a fresh one; yields the folder."""
    data = tempfile.mkdtemp(prefix="vendrial-e2e-data-")
    saved = os.environ.get("XDG_DATA_HOME")
    os.environ["XDG_DATA_HOME"] = data
    try:
        yield data
    finally:
        if saved is None:
            os.environ.pop("XDG_DATA_HOME", None)
        else:
            os.environ["XDG_DATA_HOME"] = saved
        shutil.rmtree(data, ignore_errors=True)


def check_trash_then_rescan(binary):
    """Move to Trash from the largest slice's menu greys it; F5 scans the folder
    again and the slice is gone."""
    with own_trash() as data:
        return trash_then_rescan(binary, data)


def trash_then_rescan(binary, data):
    folder = tempfile.mkdtemp(prefix="vendrial-e2e-")
    program = None
    try:
        x11.make_fixture(folder, FIXTURE)
        program = x11.Program(binary, [folder], cwd=os.path.dirname(binary))
        shot = x11.wait_for("the scanned chart", lambda: (lambda s: s if find_pie(s) else None)(
            program.shot()), 20)
        pie = find_pie(shot)
        cx, cy, r = pie
        box = (int(cx - r), int(cy - r), int(cx + r), int(cy + r))
        program.right_click(*point_on_pie(pie, 90, 0.5))  # "big", the red slice
        x11.wait_for("the row menu", lambda: program.shot().region(0, 0, 760, 565)
                     != shot.region(0, 0, 760, 565), 15)
        program.key("t")  # Move to &Trash
        x11.wait_for("the folder in the trash",
                     lambda: os.path.exists(os.path.join(data, "Trash", "files", "big", "c.bin")), 15)
        assert not os.path.exists(os.path.join(folder, "big")), "the folder is still there"
        x11.wait_for("the grey slice",
                     lambda: program.shot().count(*box, is_grey) > 1000, 15)
        program.key("F5")
        rescanned = x11.wait_for("the chart without the folder", lambda: (
            # A few edge pixels of the outlines may be this grey too.
            lambda s: s if find_pie(s) and s.count(*box, is_grey) < 50 else None)(program.shot()), 10)
        if os.environ.get("E2E_SHOTS"):
            program.shot(os.path.join(os.environ["E2E_SHOTS"], "rescanned.png"))
        assert find_pie(rescanned), "no chart after the rescan"
        assert os.path.exists(os.path.join(folder, "mid", "m.bin")), "a sibling went too"
        print("ok: Move to Trash greys the largest slice; F5 scans again and it is gone")
        return 0
    finally:
        if program:
            program.stop()
        shutil.rmtree(folder, ignore_errors=True)


# "mid" holds 4 of the 4.5 MB, "victim" 3 of mid's 3.3: both are the red slice
# of their level, past six o'clock.
SWAP_FIXTURE = {
    "root/mid/victim/v.bin": 3_000_000,
    "root/mid/keep/k.bin": 300_000,
    "root/mid/m.bin": 700_000,
    "root/other/o.bin": 500_000,
    "elsewhere/victim/precious.bin": 1_000,
}


def check_parent_swap(binary):
    """After the shown folder is swapped for a link to another tree, Move to Trash
    and Delete on its largest slice refuse with a message and leave both the
    outside folder and the real one as they were."""
    with own_trash() as data:
        return parent_swap(binary, data)


def parent_swap(binary, data):
    folder = tempfile.mkdtemp(prefix="vendrial-e2e-")
    root, outside = os.path.join(folder, "root"), os.path.join(folder, "elsewhere")
    program = None
    try:
        x11.make_fixture(folder, SWAP_FIXTURE)
        program = x11.Program(binary, [root], cwd=os.path.dirname(binary))
        shot = x11.wait_for("the scanned chart", lambda: (lambda s: s if find_pie(s) else None)(
            program.shot()), 20)
        pie = find_pie(shot)
        top = red_share(shot, pie)
        program.double_click(*point_on_pie(pie, 90, 0.5))  # into "mid"
        inside = x11.wait_for("the folder mid", lambda: (lambda s: s if abs(
            red_share(s, pie) - 3 / 4) < 0.05 and abs(top - 3 / 4) > 0.05 else None)(
                program.shot()), 15)

        os.rename(os.path.join(root, "mid"), os.path.join(root, "mid.real"))
        os.symlink(outside, os.path.join(root, "mid"))

        def refused(key, title, confirm):
            program.right_click(*point_on_pie(pie, 90, 0.5))  # "victim"
            x11.wait_for("the row menu", lambda: program.shot().region(0, 0, 760, 565)
                         != inside.region(0, 0, 760, 565), 15)
            program.key(key)
            if confirm:
                x11.wait_for("the confirmation", lambda: program.find_window(
                    "Confirm Directory Delete"), 15)
                time.sleep(0.3)
                program.key("alt+y")
            box = x11.wait_for("the refusal", lambda: program.find_window(title), 15)
            if os.environ.get("E2E_SHOTS"):
                x11.screenshot(box, os.path.join(os.environ["E2E_SHOTS"], "refused-%s.png" % key))
            time.sleep(0.3)
            program.key("Return")
            x11.wait_for("the refusal to close", lambda: not program.find_window(title), 15)
            assert os.path.exists(os.path.join(outside, "victim", "precious.bin")), \
                "the outside folder went (%s)" % key
            assert os.path.exists(os.path.join(root, "mid.real", "victim", "v.bin")), \
                "the real folder went (%s)" % key

        refused("t", "Error Moving to Trash", False)
        refused("d", "Error Deleting File or Folder", True)
        assert not os.path.exists(os.path.join(data, "Trash", "files", "victim")), "trashed"
        print("ok: with the shown folder swapped for a link, Trash and Delete refuse and "
              "touch nothing")
        return 0
    finally:
        if program:
            program.stop()
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
