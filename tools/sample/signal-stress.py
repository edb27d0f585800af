#!/usr/bin/env python3
"""Ends windowed runs of the sample game with termination signals and reports every run that does not
end: a stress loop for the game's quit paths.

    tools/sample/signal-stress.py PLAYER [--runs N] [--jobs J] [--cpus LIST] [--burn N] [--seed S]
                                  [--from SECONDS] [--until SECONDS]
                                  [--close-at SECONDS --signal-at SECONDS]
                                  [--signal TERM|INT] [--sample DIR] [--stacks DIR]

Each run plays a fresh copy of the sample (DIR, default sample/) on a virtual display (Xvfb, one of
the script's own per job, without a window manager), with --verbose (its log tells whether the
engine had started), and sends SIGTERM at a random moment from --from to --until seconds (default 0
to 25) after the start: to the game alone ("once"), or to the game and its process group at the
same moment as `timeout` does to a child and its group ("twice"). A run that still lives 10 s after
its signal is a hang: the stacks of all its threads (gdb -batch -p PID -ex "thread apply all bt")
are written to --stacks (default build/signal-stress/) and the run is killed.

--close-at asks the game window to close (WM_DELETE_WINDOW, as the close button does) at that moment,
and --signal-at sends the signal at a fixed moment: `--close-at 4 --signal-at 6` closes the window
during the logo and signals before the logo ends.

--jobs runs that many games at once (default 4); --cpus pins them (and the --burn busy loops, default
none) to those processors (taskset list, e.g. 0,1), so the games run on busy cores. Prints one line
a run (moment, kind, seconds to the end, exit status, whether prefs.prop was written) and a summary;
exits 1 when a run hung, ended with another status than 0, or ended without writing the preferences
after its engine had started. (A signal in the program's first moments, before it takes its
signals, ends it by the signal's default action; one in the game thread's first second, before the
engine starts, ends it without preferences to write: neither is a fault.)
"""
import argparse
import ctypes
import ctypes.util
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from damage_table import start_display  # noqa: E402  (the virtual display, started as the damage table does)

GRACE = 10.0  # seconds a run may take to end after its signal


# ---- the X client: finds the game window and asks it to close --------------------------------------

class XClientMessageEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class XEvent(ctypes.Union):
    _fields_ = [("xclient", XClientMessageEvent), ("pad", ctypes.c_long * 24)]


_x11 = None
_x11_lock = threading.Lock()


def x11():
    global _x11
    if _x11 is None:
        lib = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
        lib.XInitThreads()
        lib.XOpenDisplay.restype = ctypes.c_void_p
        lib.XOpenDisplay.argtypes = [ctypes.c_char_p]
        lib.XCloseDisplay.argtypes = [ctypes.c_void_p]
        lib.XDefaultRootWindow.restype = ctypes.c_ulong
        lib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        lib.XInternAtom.restype = ctypes.c_ulong
        lib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        lib.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                                   ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                                   ctypes.POINTER(ctypes.c_uint)]
        lib.XGetWindowProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_long,
                                           ctypes.c_long, ctypes.c_int, ctypes.c_ulong,
                                           ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_int),
                                           ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_ulong),
                                           ctypes.POINTER(ctypes.c_void_p)]
        lib.XFetchName.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_char_p)]
        lib.XFree.argtypes = [ctypes.c_void_p]
        lib.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                                   ctypes.POINTER(XEvent)]
        lib.XFlush.argtypes = [ctypes.c_void_p]
        # A window listed can vanish before it is asked about: ignore X errors rather than end.
        handler_type = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
        lib.ignore_errors = handler_type(lambda display, error: 0)
        lib.XSetErrorHandler.argtypes = [handler_type]
        lib.XSetErrorHandler(lib.ignore_errors)
        _x11 = lib
    return _x11


def window_pid(lib, display, window):
    atom = lib.XInternAtom(display, b"_NET_WM_PID", 1)
    if not atom:
        return 0
    kind, fmt, count, left, data = ctypes.c_ulong(), ctypes.c_int(), ctypes.c_ulong(), ctypes.c_ulong(), ctypes.c_void_p()
    pid = 0
    if lib.XGetWindowProperty(display, window, atom, 0, 1, 0, 6, ctypes.byref(kind), ctypes.byref(fmt),
                              ctypes.byref(count), ctypes.byref(left), ctypes.byref(data)) == 0 and data.value:
        if fmt.value == 32 and count.value == 1:
            pid = ctypes.cast(data, ctypes.POINTER(ctypes.c_ulong))[0]
        lib.XFree(data)
    return pid


def find_window(lib, display, window, pid):
    """The first named window of the process (the game window before any alert opens)."""
    name = ctypes.c_char_p()
    if lib.XFetchName(display, window, ctypes.byref(name)) and name.value is not None:
        found = window_pid(lib, display, window) == pid
        lib.XFree(name)
        if found:
            return window
    root, parent = ctypes.c_ulong(), ctypes.c_ulong()
    children, count = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
    if not lib.XQueryTree(display, window, ctypes.byref(root), ctypes.byref(parent), ctypes.byref(children),
                          ctypes.byref(count)):
        return 0
    found = 0
    for i in range(count.value):
        found = find_window(lib, display, children[i], pid)
        if found:
            break
    if children:
        lib.XFree(children)
    return found


def close_game_window(display_name, pid):
    """Sends WM_DELETE_WINDOW to the game's window; False when it has none."""
    with _x11_lock:
        lib = x11()
        display = lib.XOpenDisplay(display_name.encode())
        if not display:
            return False
        try:
            window = find_window(lib, display, lib.XDefaultRootWindow(display), pid)
            if not window:
                return False
            event = XEvent()
            event.xclient.type = 33  # ClientMessage
            event.xclient.window = window
            event.xclient.message_type = lib.XInternAtom(display, b"WM_PROTOCOLS", 0)
            event.xclient.format = 32
            event.xclient.data[0] = lib.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
            lib.XSendEvent(display, window, 0, 0, ctypes.byref(event))
            lib.XFlush(display)
            return True
        finally:
            lib.XCloseDisplay(display)


# ---- displays, runs --------------------------------------------------------------------------------

def stacks_of(pid, path):
    """Writes all threads' stacks of the process to the file."""
    with open(path, "w") as out:
        subprocess.run(["gdb", "-batch", "-p", str(pid), "-ex", "thread apply all bt"], stdout=out,
                       stderr=subprocess.STDOUT, timeout=120)


def play(args, number, display, rng):
    """One run; answers its result line and whether it was a fault."""
    moment = args.signal_at if args.signal_at is not None else rng.uniform(args.start, args.until)
    twice = rng.random() < 0.5 if args.signal_at is None else False
    sig = signal.SIGINT if args.signal == "INT" else signal.SIGTERM
    with tempfile.TemporaryDirectory(prefix="signal-stress-") as top:
        folder = os.path.join(top, "game")
        shutil.copytree(args.sample, folder)
        for stale in ("prefs.prop", "sample.save"):
            if os.path.exists(os.path.join(folder, stale)):
                os.remove(os.path.join(folder, stale))
        env = dict(os.environ, DISPLAY=display, ALSOFT_DRIVERS="null", SDL_AUDIODRIVER="dummy")
        env.pop("WAYLAND_DISPLAY", None)
        env.pop("ENGINE_VERBOSE", None)
        command = [args.player, "--verbose", folder]
        if args.cpus:
            command = ["taskset", "-c", args.cpus] + command
        log = open(os.path.join(top, "stderr.txt"), "w+")
        start = time.monotonic()
        # A session of its own: the game's process group is its own, as under `timeout`.
        game = subprocess.Popen(command, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=log,
                                start_new_session=True)
        closed = ""
        if args.close_at is not None:
            time.sleep(max(0.0, start + args.close_at - time.monotonic()))
            closed = " closed" if close_game_window(display, game.pid) else " (no window to close)"
        time.sleep(max(0.0, start + moment - time.monotonic()))
        ended_before = game.poll() is not None
        signalled = time.monotonic()
        if not ended_before:
            game.send_signal(sig)
            if twice:
                try:
                    os.killpg(game.pid, sig)
                except ProcessLookupError:
                    pass
        try:
            status = game.wait(timeout=GRACE)
            took = time.monotonic() - signalled
            hung = False
        except subprocess.TimeoutExpired:
            hung = True
            took = GRACE
            path = os.path.join(args.stacks, "hang-%03d-at-%.2fs.txt" % (number, moment))
            stacks_of(game.pid, path)
            game.kill()
            status = game.wait()
        prefs = os.path.exists(os.path.join(folder, "prefs.prop"))
        log.seek(0)
        lines = log.readlines()
        log.close()
        errors = [line.rstrip() for line in lines if line.startswith("ERROR")]
        # The engine's start opens the data folder through its file system first.
        engine = any("[FileSystem]" in line for line in lines)
    what = "run %3d: %s at %5.2f s%s %-5s " % (number, "SIGINT" if sig == signal.SIGINT else "SIGTERM", moment,
                                               closed, "twice" if twice else "once")
    if ended_before:
        what += "ended before its signal, status %d" % status
        fault = True
    elif status == -sig:
        # Before the game takes the signals (its first milliseconds) the signal's default action ends it.
        what += "ended by the signal itself in %.2f s (before the game took its signals)" % took
        fault = False
    elif hung:
        what += "HUNG (still running %.0f s after the signal; stacks in %s)" % (GRACE, path)
        fault = True
    else:
        what += "ended in %.2f s, status %d, prefs.prop %s" % (
            took, status, "written" if prefs else "NOT written" if engine else "not written (the engine had not started)")
        fault = status != 0 or (engine and not prefs)
    if errors:
        what += "; " + " / ".join(errors[:2])
    return what, fault, hung, 0 if ended_before else 2 if twice else 1


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("player")
    parser.add_argument("--runs", type=int, default=200)
    parser.add_argument("--jobs", type=int, default=4)
    parser.add_argument("--cpus", default="")
    parser.add_argument("--burn", type=int, default=0)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--from", dest="start", type=float, default=0.0)
    parser.add_argument("--until", type=float, default=25.0)
    parser.add_argument("--close-at", type=float)
    parser.add_argument("--signal-at", type=float)
    parser.add_argument("--signal", choices=["TERM", "INT"], default="TERM")
    parser.add_argument("--sample", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../sample"))
    parser.add_argument("--stacks", default="build/signal-stress")
    args = parser.parse_args()
    args.player = os.path.abspath(args.player)
    args.sample = os.path.abspath(args.sample)
    os.makedirs(args.stacks, exist_ok=True)

    burners = []
    for _ in range(args.burn):
        command = [sys.executable, "-c", "while True: pass"]
        burners.append(subprocess.Popen((["taskset", "-c", args.cpus] if args.cpus else []) + command))
    displays = [start_display() for _ in range(max(1, args.jobs))]
    numbers = iter(range(1, args.runs + 1))
    lock = threading.Lock()
    totals = {"runs": 0, "signals": 0, "faults": 0, "hangs": 0}

    def worker(index):
        display = displays[index][0]
        while True:
            with lock:
                number = next(numbers, None)
            if number is None:
                return
            what, fault, hung, signals = play(args, number, display, random.Random(args.seed * 100003 + number))
            with lock:
                totals["runs"] += 1
                totals["signals"] += signals
                totals["faults"] += fault
                totals["hangs"] += hung
                print(what, flush=True)

    try:
        threads = [threading.Thread(target=worker, args=(i,)) for i in range(len(displays))]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
    finally:
        for _, server in displays:
            server.terminate()
            server.wait()
        for burner in burners:
            burner.kill()
            burner.wait()
    print("%d runs, %d signals sent, %d hangs, %d faults (a hang, an exit status other than 0, or no prefs.prop after the engine started)"
          % (totals["runs"], totals["signals"], totals["hangs"], totals["faults"]))
    return 1 if totals["faults"] else 0


if __name__ == "__main__":
    sys.exit(main())
