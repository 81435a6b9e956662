#!/usr/bin/env python3
"""The commands against the real desktop, black box: quorvantel_bridged on an Xvfb display of its
own with a window manager, on the session bus this runs under (dbus-run-session), with gio's
default handler for text pointing at a probe program.
    bridge_desktop_test.py <quorvantel_bridged>"""
import base64
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support", "linux"))
import bridge_client  # noqa: E402

PROGRAM = sys.argv.pop(1)


def wait_for(check, timeout=30.0, step=0.1):
    return bridge_client.wait_for(check, timeout, step)


def read(path, mode="r"):
    try:
        with open(path, mode) as f:
            return f.read()
    except OSError:
        return b"" if "b" in mode else ""


def png(width, height, rgba):
    """A small straight-alpha PNG of one colour."""
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    rows = b"".join(b"\0" + bytes(rgba) * width for _ in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


class Desktop(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if not os.environ.get("DBUS_SESSION_BUS_ADDRESS"):
            raise unittest.SkipTest("runs under dbus-run-session (the ctest entry bridge_desktop_linux)")
        cls.xvfb = subprocess.Popen(["Xvfb", "-displayfd", "1", "-screen", "0", "1600x1000x24", "-nolisten", "tcp", "-noreset"],
                                    stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        cls.display = ":" + cls.xvfb.stdout.readline().decode().strip()
        cls.xvfb.stdout.close()
        cls.home = tempfile.mkdtemp(prefix="qv-bridge-desktop-")
        cls.xenv = dict(os.environ, DISPLAY=cls.display, HOME=cls.home)
        cls.wm = subprocess.Popen(["openbox", "--sm-disable"], env=cls.xenv, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL)
        data = os.path.join(cls.home, "data")
        config = os.path.join(cls.home, "config")
        os.makedirs(os.path.join(data, "applications"))
        os.makedirs(config)
        cls.probe_out = os.path.join(cls.home, "probe.out")
        probe = os.path.join(cls.home, "probe.sh")
        with open(probe, "w") as f:
            f.write(f"#!/bin/sh\nprintf '%s\\n' \"$1\" >> '{cls.probe_out}'\n")
        os.chmod(probe, 0o700)
        with open(os.path.join(data, "applications", "qv-probe.desktop"), "w") as f:
            f.write(f"[Desktop Entry]\nType=Application\nName=Probe\nExec={probe} %f\nMimeType=text/plain;\n")
        with open(os.path.join(config, "mimeapps.list"), "w") as f:
            f.write("[Default Applications]\ntext/plain=qv-probe.desktop\n")
        cls.app_data = os.path.join(data, "com.quorvantel.desktop")
        cls.socket_path = os.path.join(cls.home, "bridge.sock")
        # No accessibility bus: the web process would otherwise start one, and its registry, on
        # this private session bus.
        no_a11y = "unix:path=" + os.path.join(cls.home, "no-a11y-bus")
        env = dict(cls.xenv, WEBKIT_A11Y_BUS_ADDRESS=no_a11y, AT_SPI_BUS_ADDRESS=no_a11y, XDG_DATA_HOME=data, XDG_CONFIG_HOME=config,
                   XDG_STATE_HOME=os.path.join(cls.home, "state"), XDG_CACHE_HOME=os.path.join(cls.home, "cache"),
                   XDG_RUNTIME_DIR=cls.home, TMPDIR=cls.home, NO_AT_BRIDGE="1", QV_TEST_BRIDGE=cls.socket_path)
        cls.log = open(os.path.join(cls.home, "out.log"), "w")
        cls.process = subprocess.Popen([PROGRAM], env=env, stdout=cls.log, stderr=subprocess.STDOUT)
        cls.bridge = bridge_client.BridgeClient(cls.socket_path, 60)
        cls.ask = cls.bridge.ask
        cls.downloads = os.path.join(cls.home, "Downloads")
        os.makedirs(cls.downloads)

    @classmethod
    def tearDownClass(cls):
        cls.bridge.close()
        bridge_client.end_program(cls.process, 30)
        cls.log.close()
        for p in (cls.wm, cls.xvfb):
            p.terminate()
            p.wait()
        shutil.rmtree(cls.home, ignore_errors=True)

    def call(self, cmd, args=None, window=None):
        request = {"cmd": cmd, "args": args or {}}
        if window:
            request["window"] = window
        return self.ask(request)

    def value(self, cmd, args=None, window=None):
        answer = self.call(cmd, args, window)
        self.assertTrue(answer["ok"], answer)
        return answer.get("value")

    def add(self, name, content):
        path = os.path.join(self.downloads, name)
        with open(path, "wb") as f:
            f.write(content)
        item = self.value("add_stash_item", {"path": path})
        self.assertTrue(item.get("stagedPath"), item)
        return item

    def xdo(self, *args):
        return subprocess.run(["xdotool", *args], env=self.xenv, capture_output=True, text=True).stdout.split()

    def window_size(self, wid):
        out = subprocess.run(["xwininfo", "-id", wid], env=self.xenv, capture_output=True, text=True).stdout
        size = {}
        for line in out.splitlines():
            key, _, rest = line.strip().partition(":")
            if key in ("Width", "Height"):
                size[key] = int(rest)
        return size.get("Width"), size.get("Height")

    def test_open_file_path(self):
        item = self.add("notes.txt", b"plain words\n")
        staged = item["stagedPath"]
        cases = [
            (staged, None),
            ("/etc/hostname", "Path is not in the stash: /etc/hostname"),
        ]
        for path, error in cases:
            with self.subTest(path=path):
                answer = self.call("open_file_path", {"path": path}, "stash-search")
                if error is None:
                    self.assertTrue(answer["ok"], answer)
                else:
                    self.assertEqual(answer, {"id": answer["id"], "ok": False, "error": error})
        self.assertTrue(wait_for(lambda: staged in read(self.probe_out).splitlines()), read(self.probe_out))
        self.assertEqual(read(self.probe_out).splitlines(), [staged])

    def test_a_path_on_the_clipboard_read_by_another_process(self):
        item = self.add("clip me.txt", b"x")
        self.assertIsNone(self.value("copy_stash_item_path", {"id": item["id"]}))

        def clipboard():
            return subprocess.run(["xclip", "-o", "-selection", "clipboard"], env=self.xenv, capture_output=True,
                                  text=True, timeout=30).stdout
        self.assertEqual(wait_for(lambda: clipboard() == item["stagedPath"]) and clipboard(), item["stagedPath"])

    def test_preview_reads(self):
        picture = self.add("dot.png", png(200, 100, (200, 40, 10, 255)))
        uri = self.value("get_native_preview_data_uri", {"path": picture["stagedPath"], "targetPx": 64},
                         "quick-preview")
        self.assertTrue(uri.startswith("data:image/png;base64,"), uri[:40])
        decoded = base64.b64decode(uri.split(",", 1)[1])
        self.assertEqual(decoded[:8], b"\x89PNG\r\n\x1a\n")
        self.assertEqual(struct.unpack(">II", decoded[16:24]), (64, 32))

        latin = self.add("latin.txt", "café déjà\n".encode("latin-1"))
        cases = [(1024, "caf\ufffd d\ufffdj\ufffd\n"), (4, "caf\ufffd")]
        for limit, text in cases:
            with self.subTest(limit=limit):
                self.assertEqual(self.value("read_stash_text", {"path": latin["stagedPath"], "maxBytes": limit},
                                            "quick-preview"), text)
        answer = self.call("read_stash_text", {"path": "/etc/hostname", "maxBytes": 10}, "quick-preview")
        self.assertFalse(answer["ok"])
        self.assertEqual(answer["error"], "path outside staging root")

    def test_two_items_zipped_into_an_archive_unzip_accepts(self):
        first = self.add("one.txt", b"first file\n")
        second = self.add("two.bin", bytes(range(256)) * 64)
        self.assertIsNone(self.value("zip_stash_items", {"ids": [first["id"], second["id"]]}))
        items = self.value("get_stash_items")
        ids = {i["id"] for i in items}
        self.assertNotIn(first["id"], ids)
        self.assertNotIn(second["id"], ids)
        archives = [i for i in items if i["name"].endswith(".zip")]
        self.assertEqual(len(archives), 1, items)
        tested = subprocess.run(["unzip", "-t", archives[0]["stagedPath"]], capture_output=True, text=True)
        self.assertEqual(tested.returncode, 0, tested.stdout + tested.stderr)
        listed = subprocess.run(["unzip", "-Z1", archives[0]["stagedPath"]], capture_output=True, text=True).stdout
        self.assertEqual(sorted(listed.split()), ["one.txt", "two.bin"])

    def test_one_quick_preview_window_reused_and_kept_above_its_minimum(self):
        self.assertTrue(self.ask({"listen": "quick-preview-show"})["ok"])
        self.assertIsNone(self.value("open_quick_preview", {"itemId": "first"}, "main"))
        wid = wait_for(lambda: (self.xdo("search", "--onlyvisible", "--name", "^Quorvantel Preview$") or [None])[0])
        self.assertTrue(wid, "the preview never mapped")
        self.assertEqual(wait_for(lambda: self.window_size(wid) == (720, 540)) and self.window_size(wid), (720, 540))

        # The window manager applies the size hints: asked smaller, the window stops at its minimum.
        self.xdo("windowsize", wid, "100", "80")
        self.assertTrue(wait_for(lambda: self.window_size(wid) == (360, 280), 10), self.window_size(wid))
        self.xdo("windowsize", wid, "500", "400")
        self.assertTrue(wait_for(lambda: self.window_size(wid) == (500, 400), 10), self.window_size(wid))

        self.assertTrue(self.ask({"close": "quick-preview"})["ok"])
        self.assertTrue(wait_for(lambda: not self.xdo("search", "--onlyvisible", "--name", "^Quorvantel Preview$")))
        self.assertIsNone(self.value("open_quick_preview", {"itemId": "second"}, "main"))
        self.assertTrue(wait_for(lambda: self.xdo("search", "--onlyvisible", "--name", "^Quorvantel Preview$")))
        self.assertEqual(self.xdo("search", "--name", "^Quorvantel Preview$"), [wid])
        windows = self.ask({"windows": True})["value"]
        previews = [w for w in windows if w["label"] == "quick-preview"]
        self.assertEqual(len(previews), 1)
        self.assertTrue(previews[0]["visible"])
        # The event follows the reply through the main loop: round trips until its line has come.
        shown = {"event": "quick-preview-show", "payload": "second"}
        self.assertTrue(wait_for(lambda: self.ask({"windows": True}) and shown in self.bridge.events), self.bridge.events)

    def test_preferences_json_changes_on_disk(self):
        prefs_file = os.path.join(self.app_data, "preferences.json")
        prefs = self.value("get_preferences")
        theme = "dark" if prefs["general"]["theme"] != "dark" else "light"
        prefs["general"]["theme"] = theme
        self.value("update_preferences", {"prefs": prefs}, "main")

        def on_disk():
            text = read(prefs_file)
            return text and json.loads(text)
        stored = wait_for(lambda: (lambda v: v if v and self.theme_of(v) == theme else None)(on_disk()))
        self.assertTrue(stored, read(prefs_file))
        self.assertEqual(self.value("get_preferences")["general"]["theme"], theme)

    @staticmethod
    def theme_of(stored):
        return stored.get("payload", {}).get("data", {}).get("general", {}).get("theme")


if __name__ == "__main__":
    unittest.main(verbosity=2)
