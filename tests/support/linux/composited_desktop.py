"""A desktop as a user has one: an Xvfb display with a window manager (openbox, which frames
windows and applies their hints) and a compositing manager (xcompmgr, so see-through windows
show what lies behind them), or, as many users have it, none. Each is waited for before the
next starts, and all end with it."""
import ctypes
import os
import shutil
import subprocess
import tempfile

from bridge_client import start_xvfb, wait_for


def _x11():
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XGetSelectionOwner.restype = ctypes.c_ulong
    x11.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    return x11


def selection_owned(display, name):
    """True while some client owns the selection `name` (the managers announce themselves so)."""
    x11 = _x11()
    dpy = x11.XOpenDisplay(display.encode())
    if not dpy:
        return False
    try:
        return x11.XGetSelectionOwner(dpy, x11.XInternAtom(dpy, name.encode(), 0)) != 0
    finally:
        x11.XCloseDisplay(dpy)


class CompositedDesktop:
    def __init__(self, screen="1920x1080x24", compositing=True):
        self.xvfb, self.display = start_xvfb(screen)
        self.env = dict(os.environ, DISPLAY=self.display)
        # The managers keep their settings and logs in a home of their own: desktops of tests that
        # run side by side share nothing.
        self.home = tempfile.mkdtemp(prefix="qv-desktop-")
        self.managers_env = dict(self.env, HOME=self.home, XDG_CONFIG_HOME=os.path.join(self.home, "config"),
                                 XDG_CACHE_HOME=os.path.join(self.home, "cache"),
                                 XDG_DATA_HOME=os.path.join(self.home, "data"))
        self.managers = []
        self._start(["openbox", "--sm-disable"], "WM_S0")
        if compositing:
            self._start(["xcompmgr"], "_NET_WM_CM_S0")

    def _start(self, command, selection):
        log = open(os.path.join(self.home, command[0] + ".log"), "w")
        process = subprocess.Popen(command, env=self.managers_env, stdout=log, stderr=subprocess.STDOUT)
        log.close()
        self.managers.append(process)
        if not wait_for(lambda: selection_owned(self.display, selection) or process.poll() is not None, 30) \
                or not selection_owned(self.display, selection):
            with open(os.path.join(self.home, command[0] + ".log")) as f:
                said = f.read()[-2000:]
            ended = process.poll()
            self.close()
            raise AssertionError(f"{command[0]} never took {selection} (ended: {ended}; it said: {said!r})")

    def close(self):
        for p in reversed(self.managers + [self.xvfb]):
            p.terminate()
            p.wait()
        self.managers = []
        shutil.rmtree(self.home, ignore_errors=True)

    def screenshot(self, path, x, y, width, height):
        """What the screen shows in that rectangle, as the compositor drew it, to a PNG file."""
        subprocess.run(["import", "-silent", "-window", "root", "-crop", f"{width}x{height}+{x}+{y}", "+repage", path],
                       env=self.env, check=True, timeout=60)

    def pixel(self, x, y):
        """(red, green, blue) of one screen point."""
        out = subprocess.run(["import", "-silent", "-window", "root", "-crop", f"1x1+{x}+{y}", "-depth", "8", "rgb:-"],
                             env=self.env, check=True, capture_output=True, timeout=60).stdout
        return tuple(out[:3])
