#!/usr/bin/env python3
"""The web windows as a user sees them: quorvantel_bridged on a composited desktop (Xvfb, openbox,
xcompmgr), the windows' frames, places, states and size hints read from the X server, and a
picture of each window written to the output folder.
    window_look_test.py <quorvantel_bridged> <output folder>"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support", "linux"))
from bridge_client import BridgeClient, bridged_environment, end_program, program_output, wait_for  # noqa: E402
from composited_desktop import CompositedDesktop  # noqa: E402

PROGRAM = sys.argv.pop(1)
OUTPUT = sys.argv.pop(1)
SCREEN = (1920, 1080)
# The card's base colour in each palette. "system" is the light one on this desktop: no portal,
# GTK's default theme, as the dock and the tray see it too.
CARD_BASE = {"dark": (30, 30, 36), "light": (252, 252, 253), "system": (252, 252, 253)}


def card_colour(theme, tint, strength, opacity, desktop):
    """What the screen shows through the card: its base mixed toward the tint, at the chrome's
    opacity over the desktop, as the compositor blends the window's alpha."""
    base = CARD_BASE[theme]
    share = min(max(strength, 0.0), 0.6) if tint else 0.0
    alpha = min(max(opacity, 0.4), 1.0)
    mixed = [b * (1 - share) + (t * share if tint else 0) for b, t in zip(base, tint or (0, 0, 0))]
    return tuple(round(m * alpha + d * (1 - alpha)) for m, d in zip(mixed, desktop))


class WindowLook(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.desktop = CompositedDesktop(f"{SCREEN[0]}x{SCREEN[1]}x24")
        cls.home = tempfile.mkdtemp(prefix="qv-window-look-")
        socket_path = os.path.join(cls.home, "bridge.sock")
        env = bridged_environment(cls.desktop.env, cls.home, socket_path)
        cls.log = open(os.path.join(cls.home, "out.log"), "w")
        cls.process = subprocess.Popen([PROGRAM], env=env, stdout=cls.log, stderr=subprocess.STDOUT)
        cls.bridge = BridgeClient(socket_path, 60)
        os.makedirs(OUTPUT, exist_ok=True)
        # The settings window shows itself at start-up: the windows opened later go over it.
        assert wait_for(lambda: cls.window_id("Quorvantel") and cls.page_ready("main"), 60), program_output(cls.home)

    @classmethod
    def tearDownClass(cls):
        cls.bridge.close()
        end_program(cls.process, 30)
        cls.log.close()
        cls.desktop.close()
        shutil.rmtree(cls.home, ignore_errors=True)

    @classmethod
    def run_x(cls, *command):
        return subprocess.run(command, env=cls.desktop.env, capture_output=True, text=True, timeout=60).stdout

    @classmethod
    def window_id(cls, title):
        found = cls.run_x("xdotool", "search", "--onlyvisible", "--name", f"^{title}$").split()
        return found[0] if found else None

    def geometry(self, wid):
        fields = {}
        for line in self.run_x("xwininfo", "-id", wid).splitlines():
            key, _, rest = line.strip().partition(":")
            if key in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"):
                fields[key] = int(rest)
        return (fields.get("Absolute upper-left X"), fields.get("Absolute upper-left Y"), fields.get("Width"),
                fields.get("Height"))

    def prop(self, wid, name):
        return self.run_x("xprop", "-id", wid, name)

    @classmethod
    def page_ready(cls, label):
        # The card is there and its opening motion has ended.
        answer = cls.bridge.ask({"eval": "const card = document.querySelector('.material-card');"
                                          "return document.readyState === 'complete' && !!card && "
                                          "card.getAnimations().every((a) => a.playState === 'finished')",
                                  "window": label})
        return answer.get("ok") and answer.get("value")

    def open(self, command, args, title, label, size):
        # What the screen shows where the window's corner and middle will be, before it is there.
        left, top = (SCREEN[0] - size[0]) // 2, (SCREEN[1] - size[1]) // 2
        self.behind = (self.desktop.pixel(left + 1, top + 1), self.desktop.pixel(left + size[0] // 2, top + size[1] // 2))
        answer = self.bridge.ask({"cmd": command, "args": args})
        self.assertTrue(answer["ok"], answer)
        wid = wait_for(lambda: self.window_id(title), 30)
        self.assertTrue(wid, f"{title} never mapped\n" + program_output(self.home))
        # The window manager has placed it once its frame extents are set.
        self.assertTrue(wait_for(lambda: "=" in self.prop(wid, "_NET_FRAME_EXTENTS"), 30))
        self.assertTrue(wait_for(lambda: self.geometry(wid)[2:] == size, 30), self.geometry(wid))
        self.assertTrue(wait_for(lambda: self.page_ready(label), 30), program_output(self.home))
        return wid

    def close_window(self, label, title):
        self.bridge.ask({"close": label})
        self.assertTrue(wait_for(lambda: not self.window_id(title), 30), f"{title} stayed")

    def check_look(self, wid, name, behind):
        """`behind`: what the screen showed at the window's corner and middle before it was there."""
        with self.subTest(name, check="frame"):
            self.assertRegex(self.prop(wid, "_NET_FRAME_EXTENTS"), r"= 0, 0, 0, 0\s*$")
        x, y, width, height = self.geometry(wid)
        with self.subTest(name, check="centred"):
            self.assertLessEqual(abs(x - (SCREEN[0] - width) // 2), 2, (x, y))
            self.assertLessEqual(abs(y - (SCREEN[1] - height) // 2), 2, (x, y))
        # The page draws its own card inside a clear margin: the corner still shows what lay
        # behind. The compositor shows the card a moment after the page has drawn it.
        with self.subTest(name, check="see-through"):
            self.assertTrue(wait_for(lambda: self.desktop.pixel(x + width // 2, y + height // 2) != behind[1], 30),
                            "the card never showed")
            corner = self.desktop.pixel(x + 1, y + 1)
            self.assertTrue(all(abs(a - b) <= 24 for a, b in zip(corner, behind[0])), (corner, behind[0]))
        self.desktop.screenshot(os.path.join(OUTPUT, f"{name}.png"), max(x - 40, 0), max(y - 40, 0), width + 80,
                                height + 80)

    def test_search_and_preview_are_centred_frameless_cards(self):
        # (command, arguments, title, label, size, states it has, states it has not, size hints it
        # has, size hints it has not)
        cases = [
            ("open_stash_search", {}, "Quorvantel Search", "stash-search", (560, 440),
             ["_NET_WM_STATE_ABOVE", "_NET_WM_STATE_SKIP_TASKBAR"], [],
             ["program specified minimum size: 560 by 440", "program specified maximum size: 560 by 440"], []),
            ("open_quick_preview", {"itemId": "missing"}, "Quorvantel Preview", "quick-preview", (720, 540),
             [], ["_NET_WM_STATE_ABOVE", "_NET_WM_STATE_SKIP_TASKBAR"],
             ["program specified minimum size: 360 by 280"], ["maximum size"]),
        ]
        for command, args, title, label, size, states, not_states, hints, not_hints in cases:
            with self.subTest(label):
                wid = self.open(command, args, title, label, size)
                self.check_look(wid, label, self.behind)
                state = self.prop(wid, "_NET_WM_STATE")
                for name in states:
                    self.assertIn(name, state)
                for name in not_states:
                    self.assertNotIn(name, state)
                # The page has the desktop's drag threshold: GTK's own default, with no settings
                # daemon on this display.
                answer = self.bridge.ask({"eval": "return window.qvBridge.dragThreshold", "window": label})
                self.assertEqual(answer.get("value"), [8, 8], answer)
                normal_hints = self.prop(wid, "WM_NORMAL_HINTS")
                for hint in hints:
                    self.assertIn(hint, normal_hints)
                for hint in not_hints:
                    self.assertNotIn(hint, normal_hints)
                self.close_window(label, title)

    def centre_of(self, label, selector):
        """The middle of the page's element on the screen."""
        answer = self.bridge.ask({"eval": f"const r = document.querySelector({selector!r}).getBoundingClientRect();"
                                          "return [r.left + r.width / 2, r.top + r.height / 2];", "window": label})
        self.assertTrue(answer["ok"], answer)
        return answer["value"]

    def press_and_move(self, wid, label, selector, dx, dy, until=None):
        """The pointer pressed on the element, moved by (dx, dy) a step at a time and let go;
        held until `until` (the window's expected top-left corner) when one is given, since the
        page asks for the move as the pointer is already on its way."""
        x, y = self.geometry(wid)[:2]
        cx, cy = (round(v) for v in self.centre_of(label, selector))
        steps = ["mousemove", str(x + cx), str(y + cy), "sleep", "0.2", "mousedown", "1"]
        for i in range(1, 9):
            steps += ["sleep", "0.05", "mousemove", str(x + cx + dx * i // 8), str(y + cy + dy * i // 8)]
        self.run_x("xdotool", *steps)
        if until is not None:
            wait_for(lambda: self.geometry(wid)[:2] == until, 10)
        self.run_x("xdotool", "sleep", "0.2", "mouseup", "1")

    def test_settings_window_is_a_card_moved_by_its_header_but_not_by_its_badge(self):
        wid = wait_for(lambda: self.window_id("Quorvantel"), 30)
        self.assertTrue(wid, "main never mapped\n" + program_output(self.home))
        self.assertTrue(wait_for(lambda: self.geometry(wid)[2:] == (560, 660), 30), self.geometry(wid))
        self.assertTrue(wait_for(lambda: self.page_ready("main"), 30))
        x, y = self.geometry(wid)[:2]
        desktop = self.desktop.pixel(x - 40, y - 40)
        self.check_look(wid, "settings", (desktop, desktop))
        start = self.geometry(wid)[:2]
        # Both presses move the pointer the same way; only the header's takes the window along.
        want = (start[0] + 120, start[1] + 80)
        self.press_and_move(wid, "main", "[role=status]", 120, 80)
        self.press_and_move(wid, "main", "header h1", 120, 80, until=want)
        self.assertEqual(wait_for(lambda: self.geometry(wid)[:2] == want, 10) and want, self.geometry(wid)[:2])

    def header_gap(self):
        """A point of the card's own surface: the header's empty middle, between its two groups."""
        answer = self.bridge.ask({"eval": "const [left, right] = document.querySelector('header').children;"
                                          "const a = left.getBoundingClientRect(), b = right.getBoundingClientRect();"
                                          "return [Math.round((a.right + b.left) / 2), Math.round(b.top + b.height / 2),"
                                          " Math.round(b.left - a.right)];", "window": "main"})
        self.assertTrue(answer["ok"], answer)
        return answer["value"]

    def test_the_settings_card_takes_the_tint_and_the_opacity(self):
        wid = wait_for(lambda: self.window_id("Quorvantel"), 30)
        self.assertTrue(wid, "main never mapped\n" + program_output(self.home))
        self.assertTrue(wait_for(lambda: self.page_ready("main"), 30))
        x, y, width, height = self.geometry(wid)
        desktop = self.desktop.pixel(x - 40, y - 40)
        gap_x, gap_y, gap = self.header_gap()
        self.assertGreater(gap, 40, "the header has no empty middle")
        answer = self.bridge.ask({"cmd": "get_preferences"})
        self.assertTrue(answer["ok"], answer)
        prefs = answer["value"]
        # (picture, theme, tint, tint strength, opacity): opaque, the card hides the desktop
        # whatever it is; below that it lets it through by the opacity (clamped to 0.4), and a
        # tint pulls it toward its colour by at most 60 %.
        cases = [
            ("dark-opaque", "dark", None, 0.18, 1.0),
            ("light-opaque", "light", None, 0.18, 1.0),
            ("system-opaque", "system", None, 0.18, 1.0),
            ("light-red-tint", "light", [255, 0, 0], 0.5, 1.0),
            ("dark-strong-tint", "dark", [0, 200, 100], 0.9, 1.0),
            ("dark-green-tint-half", "dark", [0, 200, 100], 0.3, 0.5),
            ("light-clamped-opacity", "light", None, 0.18, 0.2),
        ]
        for name, theme, tint, strength, opacity in cases:
            with self.subTest(name):
                general = dict(prefs["general"], theme=theme, customTint=tint, customTintStrength=strength,
                               backgroundOpacity=opacity)
                answer = self.bridge.ask({"cmd": "update_preferences", "args": {"prefs": dict(prefs, general=general)}})
                self.assertTrue(answer["ok"], answer)
                want = card_colour(theme, tint, strength, opacity, desktop)

                def near(got, tolerance):
                    return all(abs(a - b) <= tolerance for a, b in zip(got, want))

                got = wait_for(lambda: near(self.desktop.pixel(x + gap_x, y + gap_y), 3), 30)
                self.desktop.screenshot(os.path.join(OUTPUT, f"settings-{name}.png"), max(x - 40, 0), max(y - 40, 0),
                                        width + 80, height + 80)
                self.assertTrue(got, (self.desktop.pixel(x + gap_x, y + gap_y), want, desktop))
                corner = self.desktop.pixel(x + 1, y + 1)
                self.assertTrue(all(abs(a - b) <= 24 for a, b in zip(corner, desktop)), (corner, desktop))
        self.bridge.ask({"cmd": "update_preferences", "args": {"prefs": prefs}})


if __name__ == "__main__":
    unittest.main(verbosity=2)
