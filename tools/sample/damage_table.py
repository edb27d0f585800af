#!/usr/bin/env python3
"""Damages each kind of file of the sample game in each way, plays the damaged copy and prints a
table: what the author sees (the ERROR and WARNING lines, which reach stderr even from a pipe) and
the exit status. A row without a line is a file whose damage the game hides.

    tools/sample/damage_table.py PLAYER [SAMPLE_DIR] [--only SUBSTRING[,SUBSTRING...]]

Kinds drawn only with a display (the intro movie, the logo, the font, textures) run windowed on a
virtual display (Xvfb) of the script's own and are ended after a while with SIGTERM, as a player
quits; the others run headless.
"""
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

DAMAGES = ["truncated", "20 bytes flipped", "emptied", "zeroed", "replaced"]

# file, windowed?, a description of the kind; each one the sample reads in the run it gets (its
# chores, for one, the scripted session never plays)
KINDS = [
    ("intro1.mov", True, "intro movie"),
    ("pelLogo.ac", True, "logo model (.ac)"),
    ("pelLogo.tga", True, "logo texture (.tga)"),
    ("DejaVuSans_12.font", True, "font (.font)"),
    ("brick.d3dtx", True, "texture (.d3dtx)"),
    ("room.scene", False, "scene"),
    ("room.d3dmesh", False, "mesh (.d3dmesh)"),
    ("hero.skl", False, "skeleton (.skl)"),
    ("hero_walk.anm", False, "animation (.anm)"),
    ("room.wbox", False, "walk boxes (.wbox)"),
    ("agent_hero.prop", False, "property set (.prop)"),
    ("sample.dlg", False, "dialog (.dlg)"),
    ("game.langdb", False, "language database"),
    ("_boot.lenc", False, "enciphered boot script (.lenc)"),
    ("sample.qvarch", False, "archive (.qvarch)"),
]


# Where 20 bytes are flipped when not a third into the file: the movie's pictures and its sound lie
# in separate chunks, and plain 16-bit sound has nothing in it that could tell damaged samples.
FLIP_AT = {"intro1.mov": {"20 bytes flipped": 49500, "20 bytes flipped in the sound": 32513}}


def damage(path, how, rng):
    data = open(path, "rb").read() if os.path.exists(path) else b""
    if how == "truncated":
        data = data[: len(data) // 2]
    elif how.startswith("20 bytes flipped"):
        data = bytearray(data)
        start = FLIP_AT.get(os.path.basename(path), {}).get(how, len(data) // 3)
        for i in range(20):
            at = (start + i * 7) % max(len(data), 1)
            if data:
                data[at] ^= 0xFF
        data = bytes(data)
    elif how == "emptied":
        data = b""
    elif how == "zeroed":
        data = bytes(len(data) or 64)
    elif how == "replaced":
        data = bytes(rng.getrandbits(8) for _ in range(len(data) or 64))
    open(path, "wb").write(data)


def start_display():
    """Starts a virtual display of our own (Xvfb picks a free number); answers it and its process."""
    read_end, write_end = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24", "-nolisten",
                               "tcp"], pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(read_end, 16)
        if not chunk:
            break
        number += chunk
    os.close(read_end)
    return ":" + number.decode().strip(), server


def run(player, folder, display, seconds):
    env = dict(os.environ)
    env.pop("ENGINE_VERBOSE", None)
    env.setdefault("ALSOFT_DRIVERS", "null")
    env.setdefault("SDL_AUDIODRIVER", "dummy")
    env.pop("WAYLAND_DISPLAY", None)
    if display:
        env["DISPLAY"] = display
    else:
        env.pop("DISPLAY", None)
    process = subprocess.Popen([player, folder], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    ended = True
    try:
        _, err = process.communicate(timeout=seconds)
    except subprocess.TimeoutExpired:
        ended = False
        # A windowed game runs until the player quits; it ends on SIGTERM as on a confirmed quit.
        process.send_signal(signal.SIGTERM)
        try:
            _, err = process.communicate(timeout=30)
        except subprocess.TimeoutExpired:
            process.kill()
            _, err = process.communicate()
    lines = [l for l in err.decode("utf-8", "replace").splitlines()
             if l.startswith("ERROR") or l.startswith("WARNING")]
    return lines, process.returncode, ended


def main():
    args = sys.argv[1:]
    only = None
    if "--only" in args:
        i = args.index("--only")
        only = args[i + 1]
        del args[i:i + 2]
    if not args:
        print(__doc__, file=sys.stderr)
        return 2
    player = os.path.abspath(args[0])
    sample = os.path.abspath(args[1] if len(args) > 1 else os.path.join(os.path.dirname(__file__), "../../sample"))
    cases = [(name, windowed, kind, how) for name, windowed, kind in KINDS
             for how in DAMAGES + [extra for extra in FLIP_AT.get(name, {}) if extra not in DAMAGES]
             if not only or any(part in name for part in only.split(","))]

    def play(case):
        name, windowed, kind, how = case
        with tempfile.TemporaryDirectory() as top:
            folder = os.path.join(top, "game")
            shutil.copytree(sample, folder)
            damage(os.path.join(folder, name), how, random.Random(name + how))
            return run(player, folder, display if windowed else None, 25 if windowed else 120)

    display, server = start_display() if any(case[1] for case in cases) else (None, None)
    print("| file | damage | what the author sees | exit status |")
    print("|---|---|---|---|")
    silent = 0
    with ThreadPoolExecutor(max_workers=int(os.environ.get("DAMAGE_JOBS", "3"))) as pool:
        for (name, windowed, kind, how), (lines, status, ended) in zip(cases, pool.map(play, cases)):
            seen = "<br>".join(l.replace("|", "\\|") for l in lines[:3]) or "**(nothing)**"
            if len(lines) > 3:
                seen += "<br>(%d more)" % (len(lines) - 3)
            if not lines:
                silent += 1
            shown = str(status) + ("" if ended or not windowed else " (windowed, ended by SIGTERM)")
            print("| %s (%s) | %s | %s | %s |" % (name, kind, how, seen, shown), flush=True)
    if server:
        server.terminate()
        server.wait()
    return 1 if silent else 0


if __name__ == "__main__":
    sys.exit(main())
