"""Drives a program's windows through the accessibility tree (AT-SPI), as a screen reader would:
find by role and name, press, toggle, set a slider, read a text, wait with a time limit.

The caller runs on a private session bus (dbus-run-session); `enable_accessibility` turns the
desktop's accessibility on there, and `program_environment` is what the program under test
needs in its environment so its toolkit talks to that bus."""
import warnings

import gi

import bridge_client

gi.require_version("Atspi", "2.0")
gi.require_version("Gio", "2.0")
from gi.repository import Atspi, Gio, GLib  # noqa: E402


class NotFound(AssertionError):
    pass


def wait_for(check, timeout=30.0, step=0.1):
    """The first true value of `check()`, or its last value once `timeout` seconds have passed."""
    return bridge_client.wait_for(check, timeout, step)


def enable_accessibility():
    """Switches the session's accessibility on, as the desktop's settings do, and answers
    whether the accessibility bus is there. Toolkits that ask before they export their tree
    see it on."""
    try:
        bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
        bus.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Set",
                      GLib.Variant("(ssv)", ("org.a11y.Status", "IsEnabled", GLib.Variant("b", True))), None,
                      Gio.DBusCallFlags.NONE, 30000, None)
        address = bus.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", None, None,
                                Gio.DBusCallFlags.NONE, 30000, None).unpack()[0]
    except GLib.Error:
        return False
    return address.startswith("unix:")


def program_environment(env):
    """`env` with nothing left that would keep the program's toolkit off the accessibility bus."""
    env = dict(env)
    for name in ("NO_AT_BRIDGE", "AT_SPI_BUS_ADDRESS", "WEBKIT_A11Y_BUS_ADDRESS"):
        env.pop(name, None)
    # GTK 4 reads this one; GTK 3 and WebKitGTK follow the bus above.
    env["GTK_A11Y"] = "atspi"
    return env


def _safe(call, default=None):
    try:
        return call()
    except Exception:  # a node can vanish between two calls: the page re-rendered
        return default


def role(node):
    return _safe(node.get_role_name, "") or ""


def name(node):
    return _safe(node.get_name, "") or ""


def children(node):
    count = _safe(node.get_child_count, 0) or 0
    out = []
    for i in range(count):
        child = _safe(lambda: node.get_child_at_index(i))
        if child is not None:
            out.append(child)
    return out


def has_state(node, state):
    states = _safe(node.get_state_set)
    return bool(states and states.contains(state))


def showing(node):
    return has_state(node, Atspi.StateType.SHOWING)


def checked(node):
    return has_state(node, Atspi.StateType.CHECKED) or has_state(node, Atspi.StateType.PRESSED)


def enabled(node):
    return has_state(node, Atspi.StateType.ENABLED)


def describe(node, depth=0, limit=12):
    """The subtree as indented "role 'name'" lines, for a failure message."""
    lines = ["  " * depth + f"{role(node)} {name(node)!r}"]
    if depth < limit:
        for child in children(node):
            lines.append(describe(child, depth + 1, limit))
    return "\n".join(lines)


def _matches(node, want_role, want_name):
    if want_role is not None and role(node) not in ((want_role,) if isinstance(want_role, str) else want_role):
        return False
    if want_name is None:
        return True
    got = name(node).strip()
    return want_name(got) if callable(want_name) else got == want_name


def find_all(root, want_role=None, want_name=None, only_showing=False, limit=40):
    """Every node under `root` (itself included) with that role (a role name or a tuple of
    them) and name (a text, or a test on the text), depth first in document order."""
    found = []
    stack = [(root, 0)]
    while stack:
        node, depth = stack.pop()
        if _matches(node, want_role, want_name) and (not only_showing or showing(node)):
            found.append(node)
        if depth < limit:
            stack.extend((child, depth + 1) for child in reversed(children(node)))
    return found


class App:
    """One program on the accessibility bus, found by its application name."""

    def __init__(self, app_name, timeout=60.0):
        self.app_name = app_name
        self.node = wait_for(self._lookup, timeout, 0.25)
        if not self.node:
            seen = [name(a) for a in children(Atspi.get_desktop(0))]
            raise NotFound(f"no application {app_name!r} on the accessibility bus (there: {seen})")

    def _lookup(self):
        for app in children(Atspi.get_desktop(0)):
            if name(app) == self.app_name:
                return app
        return None

    def window(self, title, timeout=30.0):
        """The top-level window or frame called `title`."""
        return self.find("frame", title, timeout=timeout, root=self.node, limit=1)

    def windows(self):
        return [(role(w), name(w), showing(w)) for w in children(self.node)]

    def find(self, want_role, want_name, timeout=30.0, root=None, only_showing=True, limit=40):
        """The first match under `root` (default: the whole program), waited for."""
        root = root or self.node
        found = wait_for(lambda: find_all(root, want_role, want_name, only_showing, limit), timeout, 0.25)
        if not found:
            raise NotFound(f"no {want_role} {want_name!r} within {timeout} s under {role(root)} {name(root)!r}:\n"
                           + describe(root))
        return found[0]

    def gone(self, want_role, want_name, timeout=30.0, root=None):
        """True once nothing showing matches any more."""
        root = root or self.node
        return bool(wait_for(lambda: not find_all(root, want_role, want_name, True), timeout, 0.25))


def interfaces(node):
    return _safe(node.get_interfaces, []) or []


def _require(node, interface):
    if interface not in interfaces(node):
        raise AssertionError(f"{role(node)} {name(node)!r} has no {interface} interface ({interfaces(node)})")


def selected(node):
    return has_state(node, Atspi.StateType.SELECTED)


def press(node):
    """Runs the node's default action (press, click, toggle, jump), as a screen reader's activate.
    A busy page can leave the call without a reply although the action ran: that is no error here,
    the caller waits for the action's effect anyway."""
    try:
        return _press(node)
    except GLib.Error as e:
        if "Did not receive a reply" not in e.message:
            raise
        return None


def _press(node):
    _require(node, "Action")
    count = Atspi.Action.get_n_actions(node)
    with warnings.catch_warnings():
        # Deprecated in the introspection data, without the replacement in it yet.
        warnings.simplefilter("ignore", DeprecationWarning)
        names = [Atspi.Action.get_action_name(node, i) for i in range(count)]
    for preferred in ("press", "click", "toggle", "activate", "jump"):
        if preferred in names:
            return Atspi.Action.do_action(node, names.index(preferred))
    if count == 0:
        raise AssertionError(f"{role(node)} {name(node)!r} has no action")
    return Atspi.Action.do_action(node, 0)


def set_checked(node, on, timeout=10.0):
    """Toggles a switch or check box until it shows `on`."""
    if checked(node) != on:
        press(node)
    if wait_for(lambda: checked(node) == on, timeout) is not True and checked(node) != on:
        raise AssertionError(f"{role(node)} {name(node)!r} stayed {'off' if on else 'on'}")


def value(node):
    _require(node, "Value")
    return Atspi.Value.get_current_value(node)


def value_range(node):
    """(minimum, maximum, step) of a slider."""
    _require(node, "Value")
    return (Atspi.Value.get_minimum_value(node), Atspi.Value.get_maximum_value(node),
            Atspi.Value.get_minimum_increment(node))


def set_value(node, number):
    """Moves a slider (or spin button) through the Value interface."""
    _require(node, "Value")
    return Atspi.Value.set_current_value(node, float(number))


def text(node):
    """The node's text: its Text interface when it has one, its name otherwise."""
    if "Text" in interfaces(node):
        count = _safe(lambda: Atspi.Text.get_character_count(node), 0)
        got = _safe(lambda: Atspi.Text.get_text(node, 0, count))
        if got is not None:
            return got
    return name(node)


def texts(root):
    """Every text under `root`, in document order."""
    return [text(n) for n in find_all(root, ("static", "text", "label", "heading", "paragraph")) if text(n).strip()]
