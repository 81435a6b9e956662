#!/usr/bin/env python3
"""The settings window end to end: the real program on an Xvfb display of its own, with its own
home and XDG folders, on a private session bus (dbus-run-session, started here), driven through
the accessibility tree as a screen reader would, and through its tray as a panel would.
    settings_window_test.py <quorvantel> [unittest arguments]"""
import os
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support", "linux"))
import a11y_driver as a11y  # noqa: E402
import product_session  # noqa: E402
import tray_host  # noqa: E402

PROGRAM = sys.argv.pop(1)
TITLE = "Quorvantel"
TILES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "src", "modules", "theme_icon", "images")


def tile_argb(name):
    """The committed tray tile as a panel receives it: ARGB32 big-endian, straight alpha."""
    rgba = subprocess.run(["convert", os.path.join(TILES, name), "-depth", "8", "RGBA:-"], capture_output=True,
                          check=True).stdout
    out = bytearray(len(rgba))
    out[0::4], out[1::4], out[2::4], out[3::4] = rgba[3::4], rgba[0::4], rgba[1::4], rgba[2::4]
    return bytes(out)


class SettingsWindow(unittest.TestCase):
    def setUp(self):
        self.session = product_session.Session(PROGRAM)
        self.addCleanup(self.session.close)
        self.start()

    def start(self):
        self.process = self.session.start()
        self.app = a11y.App("quorvantel", timeout=90)

    def main_window(self, timeout=60):
        """The settings window's frame once it shows."""
        return self.app.window(TITLE, timeout)

    def assert_running(self):
        self.assertIsNone(self.process.poll(), self.session.output())

    def general(self, field):
        prefs = self.session.preferences()
        return prefs["general"].get(field) if prefs else None

    def test_maps_by_itself_and_its_controls_land_in_the_preferences(self):
        frame = self.main_window()
        self.assertTrue(a11y.wait_for(lambda: self.session.mapped_windows(TITLE), 30), "the window never mapped")
        a11y.press(self.app.find("page tab", "General", root=frame))

        switch = self.app.find("toggle button", "Reduce motion", root=frame)
        self.assertFalse(a11y.checked(switch))
        a11y.set_checked(switch, True)
        self.assertTrue(a11y.wait_for(lambda: self.general("reducedMotion") is True, 20), self.session.preferences())
        a11y.set_checked(switch, False)
        self.assertTrue(a11y.wait_for(lambda: self.general("reducedMotion") is False, 20), self.session.preferences())

        # The slider shows a percentage and stores the fraction.
        slider = self.app.find("slider", "Background opacity", root=frame)
        self.assertEqual(a11y.value_range(slider)[:2], (40, 100))
        self.assertEqual(a11y.value(slider), 94)
        a11y.set_value(slider, 70)
        self.assertTrue(a11y.wait_for(lambda: abs((self.general("backgroundOpacity") or 0) - 0.7) < 1e-4, 20),
                        self.session.preferences())
        self.assertEqual(a11y.value(slider), 70)
        self.assert_running()

    def test_close_hides_the_window_and_open_settings_from_the_tray_brings_it_back(self):
        frame = self.main_window()
        self.assertTrue(a11y.wait_for(lambda: self.session.mapped_windows(TITLE), 30), "the window never mapped")
        items = self.session.watcher.registered(30)
        self.assertTrue(items, "the tray never registered:\n" + self.session.output())

        a11y.press(self.app.find("push button", "Close", root=frame))
        self.assertTrue(a11y.wait_for(lambda: not self.session.mapped_windows(TITLE), 20), "Close left the window mapped")
        self.assertTrue(a11y.wait_for(lambda: not a11y.showing(frame), 10), "the frame still shows")
        time.sleep(1)
        self.assert_running()

        tray_host.click(items[0], "Open Settings")
        self.assertTrue(a11y.wait_for(lambda: self.session.mapped_windows(TITLE), 20),
                        "Open Settings left the window hidden:\n" + self.session.output())
        again = self.main_window(20)
        # The page is the same one, still answering.
        self.app.find("push button", "Close", root=again, timeout=20)
        self.assertIn('tray: on_menu_event id="open_settings"', self.session.output())
        self.assert_running()

    def test_a_second_start_brings_the_closed_window_back(self):
        frame = self.main_window()
        self.assertTrue(a11y.wait_for(lambda: self.session.mapped_windows(TITLE), 30), "the window never mapped")
        a11y.press(self.app.find("push button", "Close", root=frame))
        self.assertTrue(a11y.wait_for(lambda: not self.session.mapped_windows(TITLE), 20), "Close left the window mapped")

        second = subprocess.run([PROGRAM], env=self.session.environment(), capture_output=True, text=True, timeout=60)
        self.assertEqual(second.returncode, 0, second.stdout + second.stderr)
        self.assertTrue(a11y.wait_for(lambda: self.session.mapped_windows(TITLE), 20),
                        "the second start left the window hidden:\n" + self.session.output())
        self.assertEqual(len(self.session.mapped_windows(TITLE)), 1)
        self.assert_running()

    def test_the_tray_tile_follows_the_theme(self):
        light, dark = tile_argb("tray-light.png"), tile_argb("tray-dark.png")
        self.assertNotEqual(light, dark)

        def icon(service):
            pixmaps = tray_host.item_property(service, "IconPixmap")
            return {(w, h): bytes(data) for w, h, data in pixmaps}

        def tile(service, want):
            return a11y.wait_for(lambda: icon(service).get((128, 128)) == want, 20)

        frame = self.main_window()
        service = self.session.watcher.registered(30)[0]
        self.assertEqual(tray_host.item_property(service, "Id"), "quorvantel-tray")
        self.assertEqual([label for _, label in tray_host.menu(service)],
                         ["Open Settings", "Show Dock", "Hide Dock", "-", "Pause", "Quit"])
        for label, want in (("Dark", dark), ("Light", light), ("Dark", dark)):
            a11y.press(self.app.find("combo box", "Theme", root=frame))
            a11y.press(self.app.find(("list item", "option"), label, root=frame, timeout=10))
            self.assertTrue(tile(service, want), f"theme {label}: the tray shows {sorted(icon(service))}")
            self.assertEqual(self.session.preferences()["general"]["theme"], label.lower())

        # Saved as dark, the next start draws the dark tile from the beginning.
        self.assertEqual(self.session.stop(), 0)
        self.session.watcher.stop()
        self.session.watcher = tray_host.Watcher()
        self.start()
        service = self.session.watcher.registered(60)[0]
        self.assertEqual(icon(service).get((128, 128)), dark)


if __name__ == "__main__":
    if not product_session.on_private_session():
        sys.exit(product_session.rerun_on_private_session(__file__, [PROGRAM, *sys.argv[1:]]))
    unittest.main()
