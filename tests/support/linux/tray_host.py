"""A panel's side of a tray icon on the session bus, for the black-box tests: a
StatusNotifierWatcher run as a process of its own (it must answer while the test waits), and
the calls a panel makes to an item and its menu.

    tray_host.py watch      # prints "registered <bus name>" a line, until terminated"""
import os
import subprocess
import sys
import time

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

WATCHER = "org.kde.StatusNotifierWatcher"
WATCHER_XML = """<node><interface name="org.kde.StatusNotifierWatcher">
  <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
  <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
  <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
  <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
  <property name="ProtocolVersion" type="i" access="read"/>
</interface></node>"""


def _watch():
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    items = []

    def on_call(connection, sender, path, interface, method, params, invocation):
        if method == "RegisterStatusNotifierItem":
            service = params.unpack()[0]
            # An item may name itself by object path; its bus name is then the sender.
            items.append(service if not service.startswith("/") else sender)
            print("registered", items[-1], flush=True)
        invocation.return_value(None)

    def on_get(connection, sender, path, interface, prop):
        if prop == "ProtocolVersion":
            return GLib.Variant("i", 0)
        if prop == "IsStatusNotifierHostRegistered":
            return GLib.Variant("b", True)
        return GLib.Variant("as", items)

    node = Gio.DBusNodeInfo.new_for_xml(WATCHER_XML)
    bus.register_object("/StatusNotifierWatcher", node.interfaces[0], on_call, on_get, None)
    loop = GLib.MainLoop()

    def acquired(*_):
        print("watching", flush=True)

    def lost(*_):
        loop.quit()

    Gio.bus_own_name_on_connection(bus, WATCHER, Gio.BusNameOwnerFlags.NONE, acquired, lost)
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, 15, loop.quit)
    loop.run()


class Watcher:
    """The watcher process; `registered()` is every item it was told of, in order."""

    def __init__(self, env=None, timeout=15.0):
        self.process = subprocess.Popen([sys.executable, os.path.abspath(__file__), "watch"], env=env,
                                        stdout=subprocess.PIPE, text=True)
        os.set_blocking(self.process.stdout.fileno(), False)
        self.lines = []
        if not self._wait(lambda: "watching" in self.lines, timeout):
            self.stop()
            raise RuntimeError("the test's StatusNotifierWatcher never got its name")

    def _read(self):
        while True:
            line = self.process.stdout.readline()
            if not line:
                return
            self.lines.append(line.strip())

    def _wait(self, check, timeout):
        end = time.monotonic() + timeout
        while True:
            self._read()
            if check() or time.monotonic() > end:
                return check()
            time.sleep(0.05)

    def registered(self, timeout=0.0):
        self._wait(lambda: any(line.startswith("registered ") for line in self.lines), timeout)
        return [line.split(" ", 1)[1] for line in self.lines if line.startswith("registered ")]

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(10)
        self.process.stdout.close()


def _bus():
    return Gio.bus_get_sync(Gio.BusType.SESSION, None)


def item_property(service, name):
    reply = _bus().call_sync(service, "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get",
                             GLib.Variant("(ss)", ("org.kde.StatusNotifierItem", name)), None,
                             Gio.DBusCallFlags.NONE, 5000, None)
    return reply.unpack()[0]


def menu_path(service):
    return item_property(service, "Menu")


def menu(service):
    """The menu's top entries as (id, label) pairs, a separator's label "-"."""
    reply = _bus().call_sync(service, menu_path(service), "com.canonical.dbusmenu", "GetLayout",
                             GLib.Variant("(iias)", (0, -1, [])), None, Gio.DBusCallFlags.NONE, 5000, None)
    _revision, (_root, _props, entries) = reply.unpack()
    return [(entry[0], entry[1].get("label", "-")) for entry in entries]


def click(service, label):
    """Clicks the menu entry labelled `label`, as a panel does when the user picks it."""
    ids = [entry_id for entry_id, text in menu(service) if text == label]
    if not ids:
        raise AssertionError(f"no menu entry {label!r} in {menu(service)}")
    _bus().call_sync(service, menu_path(service), "com.canonical.dbusmenu", "Event",
                     GLib.Variant("(isvu)", (ids[0], "clicked", GLib.Variant("i", 0), 0)), None,
                     Gio.DBusCallFlags.NONE, 5000, None)


if __name__ == "__main__" and sys.argv[1:] == ["watch"]:
    _watch()
