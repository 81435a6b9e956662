#!/usr/bin/env python3
"""The Updates section end to end: the program built against local HTTPS services, copied into a
folder of its own, on an Xvfb display of its own, driven through the accessibility tree.
The primary origin's server shows a certificate the program does not trust; the fallback's
serves the manifests and packages.
    updates_test.py <quorvantel_local_services> <local-services folder> [unittest arguments]"""
import base64
import hashlib
import json
import os
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support", "linux"))
import a11y_driver as a11y  # noqa: E402
import local_services  # noqa: E402
import product_session  # noqa: E402

PROGRAM, SERVICES = local_services.arguments()
TITLE = "Quorvantel"
OFFERED = "99.0.0"
# Stands in for the next version: records how it was started and what it found on disk.
PACKAGE = """#!/bin/sh
{ echo "args=$#"; test -f "$XDG_DATA_HOME/com.quorvantel.desktop/preferences.json" && echo prefs; } > "$HOME/restarted"
"""


def digest(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


class Updates(unittest.TestCase):
    def setUp(self):
        self.session, self.services, self.served = local_services.prepare(PROGRAM, SERVICES)
        self.addCleanup(self.session.close)
        self.addCleanup(self.services.close)
        self.program = self.session.program
        self.primary = self.services.serve("webapp", self.served, trusted=False)
        self.fallback = self.services.serve("api", self.served)
        self.offer(self.package(PACKAGE))

        self.process = self.session.start()
        self.app = a11y.App("quorvantel", timeout=90)
        self.frame = self.app.window(TITLE, 60)
        a11y.press(self.app.find(("toggle button", "push button"), "Account", root=self.frame))
        # The section's own check would add requests of its own a minute in.
        a11y.set_checked(self.app.find("toggle button", "Check automatically", root=self.frame), False)
        self.assertTrue(a11y.wait_for(lambda: self.updates().get("enabled") is False, 20), self.session.preferences())

    def updates(self):
        prefs = self.session.preferences() or {}
        return prefs.get("updates", {})

    def package(self, text, name="package"):
        path = os.path.join(self.served, name)
        with open(path, "w") as f:
            f.write(text)
        return path

    def offer(self, package, signature=None, version=OFFERED):
        """Manifests on both channels offering `package` as `version` with `signature`
        (default: signed by the build's key)."""
        signature = signature or self.services.sign(package)
        manifest = {"version": version, "notes": "Faster dock", "pub_date": "2026-03-01T12:00:00Z",
                    "platforms": {"linux-x86_64": {"url": self.services.origin("api") + "/file/" + os.path.basename(package),
                                                   "signature": signature}}}
        for channel in ("stable", "beta"):
            folder = os.path.join(self.served, "api", "updates", channel, "linux", "x86_64")
            os.makedirs(folder, exist_ok=True)
            with open(os.path.join(folder, "latest.json"), "w") as f:
                json.dump(manifest, f)

    def check_now(self, version=OFFERED):
        """Presses Check now; the fallback's requests once the offer of `version` shows."""
        before = len(local_services.requests(self.fallback))
        a11y.press(self.app.find("push button", "Check now", root=self.frame))
        self.app.find("push button", "Skip this version", root=self.frame, timeout=30)
        self.assertEqual(self.hint("Update available: "), f"Update available: {version}")
        return local_services.requests(self.fallback)[before:]

    def hint(self, prefix, timeout=60):
        def shown():
            texts = (a11y.text(node) for node in a11y.find_all(self.frame, only_showing=True))
            return [t.strip() for t in texts if t.strip().startswith(prefix)]
        found = a11y.wait_for(shown, timeout, 0.25)
        self.assertTrue(found, f"no text starting {prefix!r}:\n{a11y.describe(self.frame)}\n{self.session.output()}")
        return found[0]

    def assert_running(self):
        self.assertIsNone(self.process.poll(), self.session.output())

    def test_check_skips_the_untrusted_primary_and_skip_lands_in_the_preferences(self):
        failed = f"request to {self.services.origin('webapp')}/api/updates/stable/linux/x86_64/latest.json failed"
        # The primary's certificate: self-signed, then signed by the trusted CA for another host.
        cases = (("self-signed", OFFERED, None), ("another host", "99.0.1", "wrong.example"))
        for number, (why, version, host) in enumerate(cases):
            with self.subTest(why):
                if host is not None:
                    self.primary = self.services.serve("webapp", self.served, host=host)
                    self.offer(self.package(PACKAGE), version=version)
                asked = self.check_now(version)
                seen = len(local_services.requests(self.fallback))
                self.assertEqual([r["path"] for r in asked], ["/api/updates/stable/linux/x86_64/latest.json"])
                self.assertEqual(asked[0]["headers"].get("X-Quorvantel-Channel"), "stable")
                # The primary's server saw a handshake refused, never a request.
                self.assertEqual(local_services.requests(self.primary), [])
                self.assertEqual(self.session.output().count(failed), number + 1, self.session.output())
                # An offer downloads nothing until Install is pressed.
                time.sleep(3)
                self.assertEqual(local_services.requests(self.fallback)[seen:], [])
                self.assertFalse([r for r in local_services.requests(self.fallback) if r["path"].startswith("/file/")])

                a11y.press(self.app.find("push button", "Skip this version", root=self.frame))
                skipped = [v for _, v, _ in cases[:number + 1]]
                self.assertTrue(a11y.wait_for(lambda: self.updates().get("skippedVersions") == skipped, 20),
                                self.updates())
                self.app.find("push button", "Check now", root=self.frame, timeout=10)
                self.assert_running()

    def test_the_beta_channel_asks_for_beta(self):
        a11y.set_checked(self.app.find("toggle button", "Beta channel", root=self.frame), True)
        self.assertTrue(a11y.wait_for(lambda: self.updates().get("channel") == "beta", 20), self.updates())
        asked = self.check_now()
        self.assertEqual([r["path"] for r in asked], ["/api/updates/beta/linux/x86_64/latest.json"])
        self.assertEqual(asked[0]["headers"].get("X-Quorvantel-Channel"), "beta")
        self.assert_running()

    def test_badly_signed_packages_leave_the_program_as_it_was(self):
        before = digest(self.program)
        package = self.package(PACKAGE, "bad-package")
        good = base64.b64decode(self.services.sign(package)).decode()
        lines = good.split("\n")
        lines[2] = lines[2].replace("trusted comment: ", "trusted comment: changed ")
        changed_comment = base64.b64encode("\n".join(lines).encode()).decode()
        cases = (("another key", self.services.sign(package, key=self.services.other_key())),
                 ("changed trusted comment", changed_comment))
        for why, signature in cases:
            with self.subTest(why):
                self.offer(package, signature)
                self.check_now()
                a11y.press(self.app.find("push button", "Install", root=self.frame))
                shown = self.hint("install: ")
                self.assertIn("signature", shown)
                self.assertEqual(digest(self.program), before)
                self.assertFalse(os.path.exists(self.session.path("home", "restarted")))
                self.assert_running()

    def test_a_good_package_replaces_the_program_and_starts_it(self):
        self.check_now()
        a11y.press(self.app.find("push button", "Install", root=self.frame))
        restarted = self.session.path("home", "restarted")
        self.assertTrue(a11y.wait_for(lambda: os.path.exists(restarted) and os.path.getsize(restarted) > 0, 60),
                        self.session.output())
        # The same process went on as the new program, with no arguments, after the
        # preferences were on disk.
        self.assertEqual(self.process.wait(30), 0)
        with open(restarted) as f:
            self.assertEqual(f.read().split(), ["args=0", "prefs"])
        with open(self.program) as f:
            self.assertEqual(f.read(), PACKAGE)
        self.assertEqual(os.stat(self.program).st_mode & 0o777, 0o755)
        downloads = [r["path"] for r in local_services.requests(self.fallback) if r["path"].startswith("/file/")]
        self.assertEqual(downloads, ["/file/package"])


if __name__ == "__main__":
    if not product_session.on_private_session():
        sys.exit(product_session.rerun_on_private_session(__file__, [PROGRAM, SERVICES, *sys.argv[1:]]))
    unittest.main()
