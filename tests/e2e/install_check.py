#!/usr/bin/env python3
"""`cmake --install` into a fresh prefix: the files land where the desktop
looks for them, the desktop entry and the AppStream file pass their validators,
and the installed program, started from a folder that holds none of its files
(as a menu entry starts it), still finds its style sheet and catalogues.

usage: install_check.py BUILD_DIR     (runs its own Xvfb for the window checks)"""

import os
import shutil
import struct
import subprocess
import sys
import tempfile

import x11

STYLED_BACKGROUND = (0xF4, 0xF6, 0xF9)  # the main window's colour in style.qss


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    assert head[:8] == b"\x89PNG\r\n\x1a\n", path
    return struct.unpack(">II", head[16:24])


def project_version(build):
    """The version project() gives in CMakeLists.txt, as the build recorded it."""
    with open(os.path.join(build, "CMakeCache.txt")) as f:
        for line in f:
            if line.startswith("CMAKE_PROJECT_VERSION:"):
                return line.split("=", 1)[1].strip()
    raise AssertionError("no project version in " + build)


def validate(prefix):
    share = os.path.join(prefix, "share")
    for path in ["bin/vendrial", "share/vendrial/eng.qm", "share/vendrial/rus.qm",
                 "share/vendrial/style.qss", "share/vendrial/Help/Help.htm",
                 "share/vendrial/Help/Help_ru.htm", "share/vendrial/License.txt",
                 "share/applications/vendrial.desktop",
                 "share/metainfo/io.github.morvane.Vendrial.metainfo.xml",
                 "share/icons/hicolor/256x256/apps/vendrial.png"]:
        assert os.path.isfile(os.path.join(prefix, path)), "not installed: " + path
    assert os.access(os.path.join(prefix, "bin/vendrial"), os.X_OK)
    assert png_size(os.path.join(share, "icons/hicolor/256x256/apps/vendrial.png")) == (256, 256)
    x11.run("desktop-file-validate", os.path.join(share, "applications/vendrial.desktop"))
    x11.run("appstreamcli", "validate", "--no-net",
            os.path.join(share, "metainfo/io.github.morvane.Vendrial.metainfo.xml"))


def scanned(program):
    """The program's window once its chart is in (a red first slice), and with it
    the start-up texts."""
    return x11.wait_for("the chart", lambda: (lambda s: s if s.count(
        0, 0, s.width, s.height, lambda p: p[0] > 200 and p[1] < 40 and p[2] < 40) > 1000
        else None)(program.shot()), 20)


def window_shot(binary, folder, cwd, language):
    """The window after the scan of `folder`, as the program draws it in `language`."""
    program = x11.Program(binary, [folder], cwd=cwd, language=language)
    try:
        return scanned(program)
    finally:
        program.stop()


def switch_to_russian(binary, folder, cwd):
    """The window of an English start after Help -> Language -> Русский."""
    program = x11.Program(binary, [folder], cwd=cwd, language="C.UTF-8")
    try:
        english = scanned(program)
        # The menu bar reads File, View, Help.
        program.click(120, 10)  # Help: Help..., Language > (English, Русский), About
        x11.wait_for("the Help menu", lambda: program.shot().region(0, 20, 200, 60)
                     != english.region(0, 20, 200, 60), 15)
        program.key("Down", "Down", "Right", "Down", "Return")
        russian = x11.wait_for("the Russian menus", lambda: (lambda s: s if s.region(
            0, 0, 200, 22) != english.region(0, 0, 200, 22) else None)(program.shot()), 15)
        # The choice lands in the settings file named by the program's organisation
        # and application names, below XDG_CONFIG_HOME.
        config = os.path.join(program.home, "config")
        settings = os.path.join(config, "Morvane-Software", "Vendrial.conf")
        # Qt writes the file under a lock file of its own, next to it, which it
        # removes a moment after the new file is in place: under load that moment
        # can fall between two looks, so the check waits for the folder to settle.
        def written():
            return sorted(os.path.relpath(os.path.join(d, f), config)
                          for d, _, files in os.walk(config) for f in files)

        try:
            x11.wait_for("the language in " + settings, lambda: os.path.isfile(settings) and
                         "language=ru" in open(settings).read().splitlines() and
                         written() == ["Morvane-Software/Vendrial.conf"], 15)
        except AssertionError as e:
            raise AssertionError("%s; written: %r" % (e, written())) from None
        return russian
    finally:
        program.stop()


def main():
    build = os.path.abspath(sys.argv[1])
    for tool in ("desktop-file-validate", "appstreamcli", "xdotool", "import", "Xvfb"):
        if not shutil.which(tool):
            print("skipped: %s is not installed" % tool)
            return 77
    work = tempfile.mkdtemp(prefix="vendrial-install-")
    try:
        prefix = os.path.join(work, "prefix")
        subprocess.run(["cmake", "--install", build, "--prefix", prefix], check=True,
                       stdout=subprocess.DEVNULL)
        validate(prefix)
        with open(os.path.join(prefix, "share/metainfo/io.github.morvane.Vendrial.metainfo.xml")) as f:
            assert '<release version="%s"' % project_version(build) in f.read()
        installed = os.path.join(prefix, "bin/vendrial")

        elsewhere = os.path.join(work, "elsewhere")  # a working directory with none of the files
        folder = os.path.join(work, "scanned")
        os.makedirs(elsewhere)
        x11.make_fixture(folder, {"big/a.bin": 300_000, "small/b.bin": 100_000})

        quiet = dict(x11.program_environment(work), QT_QPA_PLATFORM="offscreen")
        version = x11.run(installed, "--version", cwd=elsewhere, env=quiet)
        assert version == "Vendrial %s\n" % project_version(build), version

        with x11.XServer():
            english = window_shot(installed, folder, elsewhere, "C.UTF-8")
            russian = window_shot(installed, folder, elsewhere, "ru_RU.UTF-8")
            # The built program finds its files beside itself, started from anywhere.
            built = window_shot(os.path.join(build, "vendrial"), folder, elsewhere, "ru_RU.UTF-8")
            # A copy of it alone, with nothing beside it and no install, shows the bare look.
            lonely = os.path.join(work, "lonely", "vendrial")
            os.makedirs(os.path.dirname(lonely))
            shutil.copy2(os.path.join(build, "vendrial"), lonely)
            bare = window_shot(lonely, folder, elsewhere, "ru_RU.UTF-8")
            bare_english = window_shot(lonely, folder, elsewhere, "C.UTF-8")
            switched = switch_to_russian(installed, folder, elsewhere)

        corner = (3, english.height - 5)
        assert english.at(*corner) == STYLED_BACKGROUND, "style sheet not found: %r" % (
            english.at(*corner),)
        assert bare.at(*corner) != STYLED_BACKGROUND, "the check cannot tell styled from bare"
        menus = (0, 0, 200, 22)
        assert russian.region(*menus) != english.region(*menus), "Russian catalogue not found"
        assert bare.region(*menus) == bare_english.region(*menus), \
            "the check cannot tell a found catalogue from none"
        assert switched.region(*menus) == russian.region(*menus), \
            "Help -> Language -> Русский found no catalogue"
        assert built.at(*corner) == STYLED_BACKGROUND, "the built program found no style sheet"
        assert built.region(*menus) == russian.region(*menus), \
            "the built program found no catalogue beside itself"
        print("ok: installed files validate; the installed and the built program find their "
              "style sheet and catalogue from another working directory")
        return 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
