#!/usr/bin/env python3
"""Make a folder tree whose names mix Cyrillic, Greek, CJK and emoji with ASCII.

usage: mknames.py DEST [--dirs N] [--files N] [--fanout K] [--seed S]
       mknames.py DEST --flat N

The first form spreads N folders breadth-first, K below each, and M files
over all of them, with apparent sizes set by truncate (no disk blocks). Names
are words of one script or of several, with the characters that UTF-8 and
UTF-16 order differently (U+E000..U+FFFF against emoji above U+FFFF). The
second form makes N empty folders with such names side by side in DEST: the
folder whose sort a cancel must interrupt. Prints what a correct scan reports
(bytes, files and folders below DEST, DEST itself not counted).
"""
import argparse
import os
import random

SCRIPTS = [
    "абвгдеёжзийклмнопрстуфхцчшщъыьэюяАБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЭЮЯ",
    "αβγδεζηθικλμνξοπρστυφχψωΑΒΓΔΕΖΗΘΙΚΛΜΝΞΟΠΡΣΤΥΦΧΨΩάέήίόύώ",
    "文件夹图片音乐视频下载文档桌面项目报告数据备份照片资料工作学习",
    "フォルダ写真音楽ドキュメント한국어사진음악문서",
    "😀😁😂🤣😃😄😅😆😉😊🎵🎶📁📂🗂️🌍🌎🌏🚀✨",
    "\ue000\ue001\uf8ff\ufb01\uff21\uff22\uff41\ufffd",
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-. ",
]


def word(rnd):
    parts = []
    for _ in range(rnd.randint(1, 3)):
        script = SCRIPTS[rnd.randrange(len(SCRIPTS))]
        parts.append("".join(rnd.choice(script) for _ in range(rnd.randint(2, 8))))
    return " ".join(parts).strip() or "x"


def unique_name(rnd, taken, number):
    # A number keeps names unique without limiting the alphabet.
    name = "%s %d" % (word(rnd), number)
    while name in taken or len(name.encode()) > 200:
        name = "%s %d" % (word(rnd)[:20], number)
    taken.add(name)
    return name


def main():
    p = argparse.ArgumentParser()
    p.add_argument("dest")
    p.add_argument("--dirs", type=int, default=100000)
    p.add_argument("--files", type=int, default=500000)
    p.add_argument("--fanout", type=int, default=8)
    p.add_argument("--seed", type=int, default=1)
    p.add_argument("--flat", type=int, default=0)
    a = p.parse_args()
    rnd = random.Random(a.seed)
    os.makedirs(a.dest, exist_ok=True)
    if a.flat:
        taken = set()
        for i in range(a.flat):
            os.mkdir(os.path.join(a.dest, unique_name(rnd, taken, i)))
        print(0, "bytes", 0, "files", a.flat, "dirs")
        return
    dirs = [a.dest]
    head = 0
    while len(dirs) - 1 < a.dirs:
        parent = dirs[head]
        head += 1
        taken = set()
        for _ in range(a.fanout):
            if len(dirs) - 1 >= a.dirs:
                break
            d = os.path.join(parent, unique_name(rnd, taken, len(dirs)))
            os.mkdir(d)
            dirs.append(d)
    total = 0
    for i in range(a.files):
        d = dirs[rnd.randrange(len(dirs))]
        size = int(rnd.paretovariate(1.2) * 2000)
        name = os.path.join(d, "%s %d.dat" % (word(rnd)[:30], i))
        fd = os.open(name, os.O_CREAT | os.O_WRONLY | os.O_EXCL, 0o644)
        os.ftruncate(fd, size)
        os.close(fd)
        total += size
    print(total, "bytes", a.files, "files", len(dirs) - 1, "dirs")


if __name__ == "__main__":
    main()
