#!/usr/bin/env python3
"""The settings window end to end: the real program on an Xvfb display of its own, with its own
home and XDG folders, on a private session bus (dbus-run-session, started here), driven through
the accessibility tree as a screen reader would, and through its tray as a panel would.
    settings_window_test.py <quorvantel> [unittest arguments]"""
import json
import os
import re
import subprocess
import sys
import time
import unittest
import uuid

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


class ProductCase(unittest.TestCase):
    def setUp(self):
        self.session = product_session.Session(PROGRAM)
        self.addCleanup(self.session.close)
        self.seed()
        self.start()

    def seed(self):
        """What the data folder holds before the first start."""

    def start(self):
        self.process = self.session.start()
        self.app = a11y.App("quorvantel", timeout=90)

    def main_window(self, timeout=60):
        """The settings window's frame once it shows."""
        try:
            return self.app.window(TITLE, timeout)
        except a11y.NotFound as missing:
            raise AssertionError(f"{missing}\n{self.session.output()}") from None

    def assert_running(self):
        self.assertIsNone(self.process.poll(), self.session.output())

    def saved(self, group, field):
        prefs = self.session.preferences()
        return prefs[group].get(field) if prefs else None

    def general(self, field):
        return self.saved("general", field)

    def open_tab(self, frame, label):
        """Shows a settings tab, pressing again when a press went unanswered and changed nothing."""
        tab = self.app.find("page tab", label, root=frame)
        for _ in range(3):
            if a11y.selected(tab):
                return
            a11y.press(tab)
            if a11y.wait_for(lambda: a11y.selected(tab), 30):
                return
        self.fail(f"the {label} tab never showed")

    def choose(self, frame, dropdown, option):
        a11y.press(self.app.find("combo box", dropdown, root=frame))
        a11y.press(self.app.find(("list item", "option"), option, root=frame, timeout=10))


class SettingsWindow(ProductCase):
    def test_maps_by_itself_and_its_controls_land_in_the_preferences(self):
        frame = self.main_window()
        self.assertTrue(a11y.wait_for(lambda: self.session.mapped_windows(TITLE), 30), "the window never mapped")
        self.open_tab(frame, "General")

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

        self.open_tab(frame, "Dock")
        self.choose(frame, "Drop behavior", "Copy (keep original)")
        self.assertTrue(a11y.wait_for(lambda: self.saved("dropZone", "dragInMode") == "copy", 60),
                        self.session.preferences())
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

    def test_the_header_names_the_program_and_its_version(self):
        frame = self.main_window()
        self.app.find("heading", TITLE, root=frame)
        version = re.compile(r"^v\d+\.\d+\.\d+$")
        self.assertTrue(a11y.wait_for(lambda: any(version.match(t) for t in a11y.texts(frame)), 60),
                        a11y.describe(frame))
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
            self.choose(frame, "Theme", label)
            self.assertTrue(tile(service, want), f"theme {label}: the tray shows {sorted(icon(service))}")
            # The tile follows at once; the save is queued, so the file may come a moment later.
            self.assertTrue(a11y.wait_for(lambda: self.general("theme") == label.lower(), 20),
                            self.session.preferences())

        # Saved as dark, the next start draws the dark tile from the beginning.
        self.assertEqual(self.session.stop(), 0)
        self.session.watcher.stop()
        self.session.watcher = tray_host.Watcher()
        self.start()
        service = self.session.watcher.registered(60)[0]
        self.assertEqual(icon(service).get((128, 128)), dark)


class StashAndHistory(ProductCase):
    """Two staged items and two history entries, saved as the program saves them."""

    ITEMS = (("first.txt", "first file"), ("second.txt", "second file"))

    def data(self, *parts):
        return self.session.path("data", product_session.APP_DATA, *parts)

    def write_store(self, name, record):
        os.makedirs(self.data(), exist_ok=True)
        with open(self.data(name), "w") as f:
            json.dump({"payload": {"data": record, "schemaVersion": 1}}, f)

    def seed(self):
        items = []
        for file_name, content in self.ITEMS:
            folder = self.data("quorvantel", str(uuid.uuid4()))
            os.makedirs(folder)
            with open(os.path.join(folder, file_name), "w") as f:
                f.write(content)
            items.append({"id": str(uuid.uuid4()), "kind": "text", "name": file_name, "sizeBytes": len(content),
                          "path": self.session.path("home", file_name), "stagedPath": os.path.join(folder, file_name),
                          "preview": content, "mimeType": "text/plain", "selected": False,
                          "stagedAt": int(time.time()), "missing": False})
        self.items = items
        now = int(time.time() * 1000)
        self.write_store("stash.json", items)
        self.write_store("notifications.json", [
            {"id": str(uuid.uuid4()), "kind": "conversion", "title": "Converted 2 files", "message": None, "at": now},
            {"id": str(uuid.uuid4()), "kind": "error", "title": "Could not stage a file",
             "message": "Permission denied", "at": now - 60_000}])

    def stored(self, name):
        """The record of a state file, read as plain JSON: the program's own loader would sweep
        away a save it has under way."""
        saved = product_session.read_json(self.data(name))
        return saved and saved.get("payload", {}).get("data")

    def stash_ids(self):
        items = self.stored("stash.json")
        return None if items is None else [item["id"] for item in items]

    def staged_folders(self):
        root = self.data("quorvantel")
        return sorted(os.listdir(root)) if os.path.isdir(root) else []

    @staticmethod
    def all_texts(root):
        return [got for n in a11y.find_all(root) for got in {a11y.name(n), a11y.text(n)} if got.strip()]

    def holds_text(self, root, want):
        return any(want in got for got in self.all_texts(root))

    def shows_text(self, root, want, timeout=60):
        if a11y.wait_for(lambda: self.holds_text(root, want), timeout, 0.25):
            return True
        print(f"no {want!r} among {self.all_texts(root)}", file=sys.stderr)
        return False

    def control(self, want_role, label, root):
        """A control of the tab, also when it lies below the scrolled part (not showing then)."""
        return self.app.find(want_role, label, root=root, only_showing=False)

    def folder_of(self, item):
        return os.path.basename(os.path.dirname(item["stagedPath"]))

    def test_the_storage_counts_are_read_with_their_label(self):
        frame = self.main_window()
        self.open_tab(frame, "Advanced")
        counts = self.control(("status bar", "status"), "Items in stash", frame)
        size = sum(len(content) for _, content in self.ITEMS)
        self.assertTrue(a11y.wait_for(lambda: a11y.text(counts) == f"2 items, {size} B", 60), a11y.text(counts))
        self.assert_running()

    def test_clear_stash_keeps_the_last_item_for_undo(self):
        frame = self.main_window()
        self.assertEqual(self.staged_folders(), sorted(self.folder_of(item) for item in self.items))
        self.open_tab(frame, "Advanced")
        # Enabled once the stats have come with a count above 0.
        clear = self.control("push button", "Clear stash", frame)
        self.assertTrue(a11y.wait_for(lambda: a11y.enabled(clear), 60), "Clear stash stayed disabled")
        a11y.press(clear)

        # Looked for inside the dialog: while it is open, the page outside it is hidden from the tree.
        dialog = self.app.find("dialog", "Clear the stash?", root=frame)
        a11y.press(self.app.find("push button", "Clear stash", root=dialog))
        self.assertTrue(a11y.wait_for(lambda: self.stash_ids() == [], 60), self.stored("stash.json"))
        # The first item's folder is deleted; the last one's stays for the undo slot.
        self.assertTrue(a11y.wait_for(lambda: self.staged_folders() == [self.folder_of(self.items[1])], 60),
                        self.staged_folders())
        self.assertTrue(self.app.gone("dialog", "Clear the stash?", 60, root=frame), "the dialog stayed open")
        # The stats count 0 now.
        self.assertTrue(a11y.wait_for(lambda: not a11y.enabled(self.control("push button", "Clear stash", frame)), 60),
                        "Clear stash stayed enabled on an empty stash")

        self.open_tab(frame, "General")
        undo = self.control("push button", "Undo", frame)
        self.assertTrue(a11y.wait_for(lambda: a11y.enabled(undo), 60), "Undo stayed disabled")
        a11y.press(undo)
        self.assertTrue(a11y.wait_for(lambda: self.stash_ids() == [self.items[1]["id"]], 60), self.stored("stash.json"))
        self.assertTrue(os.path.exists(self.items[1]["stagedPath"]))
        self.assertTrue(a11y.wait_for(lambda: not a11y.enabled(undo), 60), "Undo stayed enabled with the slot empty")
        self.assert_running()

    def test_clear_history_empties_the_saved_history(self):
        frame = self.main_window()
        self.open_tab(frame, "General")
        self.assertTrue(self.shows_text(frame, "Converted 2 files"))
        self.assertTrue(self.shows_text(frame, "Could not stage a file"))
        a11y.press(self.control("push button", "Clear history", frame))
        self.assertTrue(a11y.wait_for(lambda: self.stored("notifications.json") == [], 60),
                        self.stored("notifications.json"))
        self.assertTrue(self.shows_text(frame, "Nothing yet. Actions like conversions and file errors will appear"))
        self.assertFalse(self.holds_text(frame, "Converted 2 files"))
        self.assertFalse(a11y.find_all(frame, "push button", "Clear history"), "Clear history is still there")
        self.assert_running()


class ExpiredWhileAway(ProductCase):
    """A moved file whose time in the stash ran out while the program was not running: the first
    sweep, half a second after start-up, puts it back and tells so in a toast, which comes while
    the toasts' page may still be starting."""

    data = StashAndHistory.data
    write_store = StashAndHistory.write_store
    all_texts = staticmethod(StashAndHistory.all_texts)
    holds_text = StashAndHistory.holds_text
    shows_text = StashAndHistory.shows_text

    def seed(self):
        self.origin = self.session.path("home", "returned.txt")
        folder = self.data("quorvantel", str(uuid.uuid4()))
        os.makedirs(folder)
        staged = os.path.join(folder, "returned.txt")
        with open(staged, "w") as f:
            f.write("back home")
        self.write_store("stash.json", [
            {"id": str(uuid.uuid4()), "kind": "file", "name": "returned.txt", "sizeBytes": 9, "path": self.origin,
             "stagedPath": staged, "preview": None, "mimeType": "text/plain", "selected": False,
             "stagedAt": int(time.time()) - 3 * 86400, "missing": False}])

    def test_the_toast_of_the_first_sweep_shows(self):
        toasts = self.app.window("Quorvantel Notifications", 60)
        self.assertTrue(self.shows_text(toasts, "Returned 1 stashed file", 30))
        with open(self.origin) as f:
            self.assertEqual(f.read(), "back home")
        self.assert_running()


if __name__ == "__main__":
    if not product_session.on_private_session():
        sys.exit(product_session.rerun_on_private_session(__file__, [PROGRAM, *sys.argv[1:]]))
    unittest.main()
