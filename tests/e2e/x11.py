"""Small helpers for driving the real program in an X server: start it, find
its window, take screenshots as pixel arrays, send mouse and keys."""

import os
import select
import subprocess
import sys
import tempfile
import time


class XServer:
    """A private Xvfb on a display number it picks itself (-displayfd), so that
    test runs side by side never race for one; DISPLAY points to it meanwhile."""

    def __enter__(self):
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24",
             "-nolisten", "tcp", "-noreset"], pass_fds=(write_end,), stderr=subprocess.DEVNULL)
        os.close(write_end)
        number = b""
        deadline = time.monotonic() + 20
        while not number.endswith(b"\n"):
            ready, _, _ = select.select([read_end], [], [], max(deadline - time.monotonic(), 0))
            chunk = os.read(read_end, 16) if ready else b""
            if not chunk:
                self.process.kill()
                raise AssertionError("Xvfb did not start")
            number += chunk
        os.close(read_end)
        self.saved = os.environ.get("DISPLAY")
        os.environ["DISPLAY"] = ":" + number.decode().strip()
        return self

    def __exit__(self, *exc):
        self.process.terminate()
        self.process.wait()
        if self.saved is None:
            os.environ.pop("DISPLAY", None)
        else:
            os.environ["DISPLAY"] = self.saved
        return False


class Shot:
    """A screenshot of one window: width, height and RGB bytes."""

    def __init__(self, ppm):
        magic, size, maxval, pixels = ppm.split(b"\n", 3)
        if magic != b"P6" or maxval != b"255":
            raise ValueError("unexpected screenshot format")
        self.width, self.height = map(int, size.split())
        self.pixels = pixels

    def at(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.pixels[i:i + 3])

    def region(self, left, top, right, bottom):
        """Rows of the rectangle [left, right) x [top, bottom), clipped, as bytes."""
        left, top = max(left, 0), max(top, 0)
        right, bottom = min(right, self.width), min(bottom, self.height)
        return b"".join(self.pixels[(y * self.width + left) * 3:(y * self.width + right) * 3]
                        for y in range(top, bottom))

    def count(self, left, top, right, bottom, predicate):
        return sum(1 for y in range(max(top, 0), min(bottom, self.height))
                   for x in range(max(left, 0), min(right, self.width))
                   if predicate(self.at(x, y)))


def run(*command, **kwargs):
    return subprocess.run(command, check=True, capture_output=True, text=True, **kwargs).stdout


def screenshot(window, png=None):
    ppm = subprocess.run(["import", "-window", str(window), "-depth", "8", "ppm:-"],
                         check=True, capture_output=True).stdout
    if png:
        run("import", "-window", str(window), png)
    return Shot(ppm)


def wait_for(what, predicate, timeout):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        result = predicate()
        if result:
            return result
        time.sleep(0.2)
    raise AssertionError("timed out waiting for " + what)


def program_environment(home, language="C.UTF-8"):
    """A fresh settings store, cache and runtime folder, the X server of DISPLAY, a language,
    and no session bus: the program under test stays off the desktop's bus (and
    libdbus's start of one of its own)."""
    env = dict(os.environ)
    env.update(QT_QPA_PLATFORM="xcb", XDG_CONFIG_HOME=os.path.join(home, "config"),
               XDG_CACHE_HOME=os.path.join(home, "cache"), XDG_RUNTIME_DIR=home, LC_ALL=language, LANG=language,
               DBUS_SESSION_BUS_ADDRESS="unix:path=" + os.path.join(home, "no-bus"))
    env.pop("LANGUAGE", None)
    return env


class LeakCheckCrashed(AssertionError):
    """LeakSanitizer's own thread crashed at the program's exit: a known intermittent
    fault of the sanitizer runtime, which checked nothing, not a leak report."""


class Program:
    """The real program started in its own process, with its main window. Its error
    output is kept and printed when it is stopped."""

    def __init__(self, binary, arguments, cwd, language="C.UTF-8"):
        self.home = tempfile.mkdtemp(prefix="vendrial-e2e-home-")
        os.chmod(self.home, 0o700)
        self.errors = open(os.path.join(self.home, "stderr"), "w+b")
        self.process = subprocess.Popen([binary, *arguments], cwd=cwd, stderr=self.errors,
                                        env=program_environment(self.home, language))
        self.window = wait_for("the main window", self._find_window, 20)

    def _find_window(self):
        if self.process.poll() is not None:
            raise AssertionError("the program ended early with code %d" % self.process.returncode)
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid",
                                str(self.process.pid), "--name", "^Vendrial$"],
                               capture_output=True, text=True).stdout.split()
        return found[0] if found else None

    def geometry(self):
        values = dict(line.split("=", 1) for line in
                      run("xdotool", "getwindowgeometry", "--shell", self.window).split())
        return int(values["WIDTH"]), int(values["HEIGHT"])

    def position(self):
        """The window's top left corner on the screen."""
        values = dict(line.split("=", 1) for line in
                      run("xdotool", "getwindowgeometry", "--shell", self.window).split())
        return int(values["X"]), int(values["Y"])

    def shot(self, png=None):
        return screenshot(self.window, png)

    def move(self, x, y):
        run("xdotool", "mousemove", "--window", self.window, str(x), str(y))
        time.sleep(0.1)

    def double_click(self, x, y):
        run("xdotool", "mousemove", "--window", self.window, str(x), str(y))
        time.sleep(0.1)
        run("xdotool", "click", "--repeat", "2", "--delay", "80", "1")

    def click(self, x, y):
        run("xdotool", "mousemove", "--window", self.window, str(x), str(y))
        time.sleep(0.1)
        run("xdotool", "click", "1")

    def right_click(self, x, y):
        run("xdotool", "mousemove", "--window", self.window, str(x), str(y))
        time.sleep(0.1)
        run("xdotool", "click", "3")

    def find_window(self, title):
        """Id of this program's visible window with exactly this title, or None."""
        found = subprocess.run(["xdotool", "search", "--all", "--onlyvisible", "--pid",
                                str(self.process.pid), "--name", "^%s$" % title],
                               capture_output=True, text=True).stdout.split()
        return found[0] if found else None

    def focus(self):
        """Gives the window the keyboard focus (there is no window manager to do it)."""
        run("xdotool", "windowfocus", "--sync", self.window)

    def key(self, *keys):
        run("xdotool", "key", "--delay", "100", *keys)

    def wait(self, timeout):
        try:
            code = self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError("the program still runs after %d s" % timeout) from None
        self.errors.seek(0)
        text = self.errors.read()
        if code != 0 and b"Tracer caught signal" in text and \
                b"LeakSanitizer has encountered a fatal error" in text:
            raise LeakCheckCrashed("LeakSanitizer's tracer crashed at the program's exit")
        return code

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.errors.seek(0)
        sys.stderr.write(self.errors.read().decode(errors="replace"))
        sys.stderr.flush()
        self.errors.close()
        subprocess.run(["rm", "-rf", self.home])


def make_fixture(root, files):
    """Sparse files of the given sizes, by path below root."""
    for path, size in files.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "wb") as f:
            f.truncate(size)
