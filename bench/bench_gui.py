#!/usr/bin/env python3
"""bench_gui.py QUILLON BENCH_WORKFLOW FILE.tmx SRC TGT

The real quillon under a private Xvfb, driven with xdotool as a person drives it, through the steps that
bench_workflow times in the core: open to the first page, Page Down, Replace all of /\\w+/ with (?0$&toupper{}),
the standard filter "Changed", a five-tag custom filter, Save and the tab-delimited export. Each step's wall time
is printed with the program's processor time in it (from /proc, 10 ms steps) beside bench_workflow's figure for
the same step and the target (1.25 x the core + 150 ms). Core and program take turns for BENCH_GUI_ROUNDS
rounds (3) and each figure is the median: on a shared machine one run of the same core step can take 1.5 times
another. On a busy machine the wall times wait for a processor; the processor times do not.

A step starts with the key that sets it off (the dialogs before it are filled first; the export's with the file
dialog's answer, since GTK holds its Save button pressed for 2 x 250 ms after Return) and ends when what it shows
is there: the frame's title, the message box, the row range or the tool bar changed, the file written, and the
status bar's message pane showing "Ready" again (compared pixel for pixel with the pane at start-up). A wait
looks every 4 ms, straight at the X server (XGetImage for pixels, the root's children for windows), so that the
looking takes little from the program; a key costs one xdotool call (a few ms).

BENCH_GUI_LIMIT sets how many seconds any one wait may take (300); BENCH_GUI_SHOT names a PNG file that receives a
screenshot when a wait fails.
"""
import ctypes
import ctypes.util
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

# The steps, named as bench_workflow names them.
STEPS = ["open", "page_down", "replace_all", "standard_filter_changed", "custom_filter_five_tags", "save",
         "export_tab"]
FILTER = "<SrcContains>the\r\n<TgtLengthGreaterThan>20\r\n<CountSrcContainsEqualsTgt><ph\t<ph\r\n" \
         "<SrcNotEqualTgt>\r\n<SrcWordcountGreaterThan>3"
LIMIT = float(os.environ.get("BENCH_GUI_LIMIT", "300"))  # seconds any one wait may take
ROUNDS = int(os.environ.get("BENCH_GUI_ROUNDS", "3"))
# How often a wait looks at the screen. Looking costs the X server and the benchmark processor time beside the
# program: a look every half millisecond, or an xdotool process every 2 ms, made the core's own steps 30-45 %
# slower on an 8-processor machine.
POLL = 0.004


class WindowAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("border_width", ctypes.c_int), ("depth", ctypes.c_int), ("visual", ctypes.c_void_p),
                ("root", ctypes.c_ulong), ("c_class", ctypes.c_int), ("bit_gravity", ctypes.c_int),
                ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int), ("backing_planes", ctypes.c_ulong),
                ("backing_pixel", ctypes.c_ulong), ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong),
                ("map_installed", ctypes.c_int), ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]


# A window gone between two looks is an X error, which must not end the benchmark.
IGNORE_X_ERRORS = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(lambda display, event: 0)


class Screen:
    """Small rectangles of a window and its map state, read straight from the X server."""

    def __init__(self, display):
        self.x = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11"))
        self.x.XOpenDisplay.restype = ctypes.c_void_p
        self.x.XGetImage.restype = ctypes.c_void_p
        self.x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                     ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        self.x.XFree.argtypes = [ctypes.c_void_p]
        self.x.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(WindowAttributes)]
        self.x.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                                      ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                                      ctypes.POINTER(ctypes.c_uint)]
        self.x.XFetchName.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_void_p)]
        self.x.XSetErrorHandler(IGNORE_X_ERRORS)
        self.d = self.x.XOpenDisplay(display.encode())
        if not self.d:
            raise SystemExit("bench_gui: cannot open display " + display)

    def grab(self, window, rect):
        x, y, w, h = rect
        image = self.x.XGetImage(self.d, window, x, y, w, h, 0xFFFFFFFF, 2)  # ZPixmap
        if not image:
            return b""
        # XImage: width, height, xoffset, format, data (char*), ... bytes_per_line at a fixed offset.
        fields = ctypes.cast(image, ctypes.POINTER(ctypes.c_int))
        data = ctypes.cast(image, ctypes.POINTER(ctypes.c_void_p))[2]
        bytes_per_line = fields[11]
        pixels = ctypes.string_at(data, bytes_per_line * h)
        self.x.XFree(data)
        self.x.XFree(image)
        return pixels

    def named(self, name):
        """The shown top-level windows called name (without a window manager, the root's children)."""
        root, parent = ctypes.c_ulong(), ctypes.c_ulong()
        children, count = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
        if not self.x.XQueryTree(self.d, self.x.XDefaultRootWindow(self.d), ctypes.byref(root), ctypes.byref(parent),
                                 ctypes.byref(children), ctypes.byref(count)):
            return []
        windows = [children[i] for i in range(count.value)]
        if count.value:
            self.x.XFree(children)
        found = []
        for window in windows:
            title = ctypes.c_void_p()
            if self.x.XFetchName(self.d, window, ctypes.byref(title)) and title.value:
                if ctypes.string_at(title.value) == name.encode() and self.shown(window):
                    found.append(window)
                self.x.XFree(title)
        return found

    def shown(self, window):
        attributes = WindowAttributes()
        return bool(self.x.XGetWindowAttributes(self.d, window, ctypes.byref(attributes))) and \
            attributes.map_state == 2  # IsViewable


class Session:
    def __init__(self, quillon, folder, display):
        self.folder = folder
        self.env = dict(os.environ, DISPLAY=display, HOME=folder + "/home", XDG_CONFIG_HOME=folder + "/home",
                        XDG_DATA_HOME=folder + "/home/.local/share", QUILLON_REGISTRY_DIR=folder + "/registry",
                        GTK_A11Y="none", NO_AT_BRIDGE="1")
        os.makedirs(folder + "/home", exist_ok=True)
        self.screen = Screen(display)
        self.proc = subprocess.Popen([quillon], env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.frame = self.window("Quillon")
        geometry = self.run("xdotool", "getwindowgeometry", "--shell", str(self.frame))
        size = dict(line.split("=") for line in geometry.split())
        self.w, self.h = int(size["WIDTH"]), int(size["HEIGHT"])
        # The status bar's message pane, its row-range pane and the tool bar's right part.
        self.message = (4, self.h - 18, 160, 12)
        self.rows = (self.w - 200, self.h - 18, 190, 12)
        self.tools = (200, 30, 260, 20)
        self.numbers = (0, 100, 40, self.h - 140)  # the row-number column
        self.ready = self.settled(self.message)

    def run(self, *args):
        return subprocess.run(args, env=self.env, capture_output=True, text=True, timeout=60).stdout

    def windows(self, name):
        return self.screen.named(name)

    def window(self, name, other=None):
        deadline = time.monotonic() + LIMIT
        while time.monotonic() < deadline:
            for w in self.windows(name):
                if w != other:
                    return w
            time.sleep(POLL)
        self.fail("the window " + name)

    def keys(self, window, *keys):
        self.run("xdotool", "windowfocus", "--sync", str(window))
        for k in keys:
            self.run("xdotool", "key", k)
            time.sleep(0.15)  # a menu opens before its item's key; not part of any step

    def key(self, k):
        self.run("xdotool", "key", k)

    def type(self, text):
        self.run("xdotool", "type", "--delay", "10", text)

    def grab(self, rect):
        return self.screen.grab(self.frame, rect)

    def cpu(self):
        """The program's processor time so far, in seconds (user and system, from /proc)."""
        with open(f"/proc/{self.proc.pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")

    def choose_type(self, dialog, steps):
        """Entry `steps` below the first of the file dialog's type list (a window of its own at the lower right)."""
        geometry = dict(line.split("=") for line in self.run("xdotool", "getwindowgeometry", "--shell",
                                                             str(dialog)).split())
        count = lambda: len(self.run("xdotool", "search", "--onlyvisible", "--class", ".").split())
        before = count()
        for attempt in range(50):
            if count() != before:
                break
            if attempt % 10 == 0:
                self.run("xdotool", "mousemove", "--window", str(dialog), str(int(geometry["WIDTH"]) - 100),
                         str(int(geometry["HEIGHT"]) - 70), "click", "1")
            time.sleep(0.1)
        self.run("xdotool", "mousemove", "0", "0")
        for k in ["Home"] + ["Down"] * steps + ["Return"]:
            self.run("xdotool", "key", "--delay", "80", k)

    def settled(self, rect):
        last = self.grab(rect)
        while True:
            time.sleep(0.2)
            now = self.grab(rect)
            if now == last:
                return now
            last = now

    def until(self, test, what):
        deadline = time.monotonic() + LIMIT
        while not test():
            if time.monotonic() > deadline:
                self.fail(what)
            time.sleep(POLL)

    def until_ready(self):
        self.until(lambda: self.grab(self.message) == self.ready, "Ready")

    def until_changed(self, rect, before):
        self.until(lambda: self.grab(rect) != before, "a change")


def core_figures(bench_workflow, path, src, tgt):
    out = subprocess.run([bench_workflow, path, src, tgt], capture_output=True, text=True).stdout
    return {m.group(1): float(m.group(2)) for m in re.finditer(r"^(\w+)_ms: ([\d.]+) ms", out, re.M)}


def start_xvfb():
    read, write = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                             "-noreset"], pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write)
    number = b""
    while not number.endswith(b"\n"):  # the whole line: a closed pipe would end Xvfb
        chunk = os.read(read, 32)
        if not chunk:
            break
        number += chunk
    os.close(read)
    return xvfb, ":" + number.decode().strip()


def session(quillon, source, src, tgt):
    """One run of the steps in the real program: each step's wall time and the program's processor time."""
    xvfb, display = start_xvfb()
    folder = tempfile.mkdtemp(prefix="bench_gui.")
    try:
        # A copy of the program, so that its Filters folder (beside it) is the benchmark's own.
        program = folder + "/quillon"
        shutil.copy(quillon, program)
        os.makedirs(folder + "/Filters")
        with open(folder + "/Filters/five.pat", "w", encoding="utf-16") as f:
            f.write(FILTER)
        copy = folder + "/copy.tmx"
        shutil.copy(source, copy)
        s = Session(program, folder, display)
        times, cpu = {}, {}

        # The pair that the open's dialog proposes.
        s.keys(s.frame, "alt+t", "l")
        simple = s.window("Select Language Pair")
        s.keys(simple, "ctrl+a")
        s.type(src)
        s.keys(simple, "Tab", "ctrl+a")
        s.type(tgt)
        s.keys(simple, "Return")
        s.until(lambda: not s.windows("Select Language Pair"), "the pair dialog to close")

        # Open: a first open through the file dialog puts the file in Recent Files; the timed open is the file as
        # it came, opened from there (the file dialog's own time is the toolkit's, not the program's).
        s.keys(s.frame, "ctrl+o")
        dialog = s.window("Select a file")
        s.keys(dialog, "ctrl+l")
        s.type(copy)
        s.keys(dialog, "Return")
        s.keys(s.window("Select Language Pair"), "Return")
        s.window("copy.tmx - Quillon")
        s.until_ready()
        s.keys(s.frame, "alt+f", "c")
        s.window("Quillon")
        shutil.copy(source, copy)
        s.keys(s.frame, "alt+f", "f")
        t0, c0 = time.monotonic(), s.cpu()
        s.key("1")
        pair = s.window("Select Language Pair")
        t1 = time.monotonic()
        s.keys(pair, "Tab", "Tab", "Tab", "Tab")  # the two lists, Cancel, then OK
        t2 = time.monotonic()
        s.key("Return")
        s.window("copy.tmx - Quillon")
        s.until_ready()
        s.until(lambda: s.grab(s.rows) != s.ready and len(set(s.grab(s.rows))) > 4, "the row range")
        times["open"] = (t1 - t0) + (time.monotonic() - t2)
        cpu["open"] = s.cpu() - c0

        numbers = s.settled(s.numbers)
        t0, c0 = time.monotonic(), s.cpu()
        s.key("Next")
        s.until_changed(s.numbers, numbers)
        times["page_down"] = time.monotonic() - t0
        cpu["page_down"] = s.cpu() - c0

        s.keys(s.frame, "ctrl+h")
        replace = s.window("Replace")
        s.keys(replace, "ctrl+a")
        s.type("/\\w+/")
        s.keys(replace, "alt+p")
        s.keys(replace, "ctrl+a")
        s.type("(?0$&toupper{})")
        # Use regular expression, then the Replace all button (Replace is greyed): a button with the focus
        # answers Return at once, where a mnemonic or the default button first shows itself pressed for 250 ms.
        s.keys(replace, "alt+r", "Tab", "Tab", "Tab", "Tab")
        t0, c0 = time.monotonic(), s.cpu()
        s.key("Return")
        box = s.window("Quillon", s.frame)
        times["replace_all"] = time.monotonic() - t0
        cpu["replace_all"] = s.cpu() - c0
        s.keys(box, "Return")
        s.keys(replace, "Escape")
        s.until(lambda: not s.windows("Replace"), "the Replace dialog to close")

        def filter_step(name, item, dialog, *keys):
            """Filters > item, the dialog's keys, then the timed Return: done when the tool bar changed."""
            tools = s.settled(s.tools)
            s.keys(s.frame, "alt+a", "f", item)
            s.keys(s.window(dialog), *keys)
            t0, c0 = time.monotonic(), s.cpu()
            s.key("Return")
            s.until_changed(s.tools, tools)
            s.until_ready()
            times[name] = time.monotonic() - t0
            cpu[name] = s.cpu() - c0

        def filter_off():
            tools = s.settled(s.tools)
            s.keys(s.frame, "alt+a", "f", "o")
            s.until_changed(s.tools, tools)

        # The list's entry Changed, then the Apply button.
        filter_step("standard_filter_changed", "s", "Standard Filter", "Home", "Down", "Tab")
        filter_off()
        filter_step("custom_filter_five_tags", "c", "Custom Filter", "Tab")  # the Apply button
        # Filter off, as bench_workflow does before saving: the export then writes every row.
        filter_off()

        # Save: the file is replaced at once by the written one (a new file in its place).
        before = os.stat(copy)
        s.keys(s.frame)
        t0, c0 = time.monotonic(), s.cpu()
        s.key("ctrl+s")

        def saved():
            try:
                now = os.stat(copy)
            except FileNotFoundError:
                return False
            return now.st_ino != before.st_ino and now.st_size > 0
        s.until(saved, "the saved file")
        s.until_ready()
        times["save"] = time.monotonic() - t0
        cpu["save"] = s.cpu() - c0

        export = folder + "/export.txt"
        s.keys(s.frame, "alt+f", "a")
        dialog = s.window("Select a file")
        s.choose_type(dialog, 8)  # "Lang Pair Tab Delimited Unicode TXT File"
        s.keys(dialog, "alt+n", "ctrl+a")
        s.type(export)
        time.sleep(0.5)
        pressed = time.monotonic()
        s.key("Return")
        # The step starts when the file dialog answers, as the open starts from Recent Files: GTK shows the
        # dialog's Save button pressed for 250 ms at each of its two activations (one for the key, one after it
        # has looked whether the name is a folder), half a second that is the toolkit's.
        s.until(lambda: not s.screen.shown(dialog), "the file dialog to close")
        t0, c0 = time.monotonic(), s.cpu()
        times["chooser"] = t0 - pressed
        s.until(lambda: os.path.exists(export), "the export")
        s.until_ready()
        times["export_tab"] = time.monotonic() - t0
        cpu["export_tab"] = s.cpu() - c0

        s.proc.terminate()
        s.proc.wait(10)
        return times, cpu
    finally:
        xvfb.terminate()
        xvfb.wait(10)
        shutil.rmtree(folder, ignore_errors=True)


def main():
    if len(sys.argv) != 6:
        sys.exit(__doc__)
    quillon, bench_workflow, source, src, tgt = sys.argv[1:]
    # Core and program take turns, so that both meet the machine in the same moods; each figure is the median.
    core, program, cpu = {}, {}, {}
    for _ in range(ROUNDS):
        for name, ms in core_figures(bench_workflow, source, src, tgt).items():
            core.setdefault(name, []).append(ms)
        times, seconds = session(quillon, source, src, tgt)
        for name, value in times.items():
            program.setdefault(name, []).append(value * 1000)
        for name, value in seconds.items():
            cpu.setdefault(name, []).append(value * 1000)
    print(f"step: quillon wall, quillon processor time, core, target (1.25 x core + 150 ms); medians of {ROUNDS} "
          "rounds, fastest and slowest in brackets")

    def spread(values):
        return f"{statistics.median(values):.0f} ms ({min(values):.0f}-{max(values):.0f})"
    for name in STEPS:
        ms, c = statistics.median(program[name]), statistics.median(core.get(name, [float("nan")]))
        target = 1.25 * c + 150
        print(f"{name}: {spread(program[name])}  cpu {statistics.median(cpu[name]):.0f} ms  "
              f"core {spread(core.get(name, [float('nan')]))}  target {target:.0f} ms{'' if ms <= target else '  (over)'}")
    print(f"(the export's file dialog answered {statistics.median(program['chooser']):.0f} ms after its Return key)")

if __name__ == "__main__":
    main()
