"""What a user can see of a window, read straight from the X server (libX11, libXext) fast
enough to catch the moment a window comes into sight: it is mapped, its bounding shape is not
empty and the compositor is not told to draw it at opacity 0; and the pixels the window holds
itself at that moment (a compositor keeps each window's own picture) or the screen's."""
import ctypes

IS_VIEWABLE = 2
Z_PIXMAP = 2
SHAPE_BOUNDING = 0


class _Attributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("border_width", ctypes.c_int), ("depth", ctypes.c_int), ("visual", ctypes.c_void_p),
                ("root", ctypes.c_ulong), ("class_", ctypes.c_int), ("bit_gravity", ctypes.c_int),
                ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int), ("backing_planes", ctypes.c_ulong),
                ("backing_pixel", ctypes.c_ulong), ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong),
                ("map_installed", ctypes.c_int), ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]


class _Image(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int), ("format", ctypes.c_int),
                ("data", ctypes.POINTER(ctypes.c_ubyte)), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]


_ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)


def _libraries():
    x11, xext = ctypes.CDLL("libX11.so.6"), ctypes.CDLL("libXext.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XFree.argtypes = [ctypes.c_void_p]
    x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XGrabServer.argtypes = [ctypes.c_void_p]
    x11.XUngrabServer.argtypes = [ctypes.c_void_p]
    x11.XSetErrorHandler.argtypes = [_ERROR_HANDLER]
    x11.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(_Attributes)]
    x11.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                               ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                               ctypes.POINTER(ctypes.c_uint)]
    x11.XFetchName.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_char_p)]
    x11.XTranslateCoordinates.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int,
                                          ctypes.c_int, ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int),
                                          ctypes.POINTER(ctypes.c_ulong)]
    x11.XGetImage.restype = ctypes.POINTER(_Image)
    x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                              ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XGetWindowProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_long, ctypes.c_long,
                                       ctypes.c_int, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                                       ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_ulong),
                                       ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_void_p)]
    xext.XShapeGetRectangles.restype = ctypes.c_void_p
    xext.XShapeGetRectangles.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.POINTER(ctypes.c_int),
                                         ctypes.POINTER(ctypes.c_int)]
    return x11, xext


# Windows come and go while they are read: an error about one that has gone is no fault here.
_ignore_errors = _ERROR_HANDLER(lambda display, event: 0)


class Picture:
    """RGB pixels of a rectangle, with their alpha where the window has one (else 255)."""

    def __init__(self, width, height, rgb, alpha, has_alpha):
        self.width, self.height, self.rgb, self.alpha, self.has_alpha = width, height, rgb, alpha, has_alpha

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.rgb[i:i + 3])

    def opacity(self, x, y):
        return self.alpha[y * self.width + x]

    def write_ppm(self, path):
        with open(path, "wb") as f:
            f.write(b"P6\n%d %d\n255\n" % (self.width, self.height) + bytes(self.rgb))


class Sight:
    def __init__(self, display):
        self.x11, self.xext = _libraries()
        self.x11.XSetErrorHandler(_ignore_errors)
        self.dpy = self.x11.XOpenDisplay(display.encode())
        if not self.dpy:
            raise AssertionError("cannot open display " + display)
        self.root = self.x11.XDefaultRootWindow(self.dpy)
        self.opacity_atom = self.x11.XInternAtom(self.dpy, b"_NET_WM_WINDOW_OPACITY", 0)

    def close(self):
        self.x11.XCloseDisplay(self.dpy)

    def _children(self, wid):
        root, parent = ctypes.c_ulong(), ctypes.c_ulong()
        children, count = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
        if not self.x11.XQueryTree(self.dpy, wid, ctypes.byref(root), ctypes.byref(parent), ctypes.byref(children),
                                   ctypes.byref(count)):
            return []
        out = [children[i] for i in range(count.value)]
        if children:
            self.x11.XFree(children)
        return out

    def _name(self, wid):
        name = ctypes.c_char_p()
        if not self.x11.XFetchName(self.dpy, wid, ctypes.byref(name)) or not name.value:
            return None
        text = name.value.decode(errors="replace")
        self.x11.XFree(name)
        return text

    def windows_named(self, title, depth=3):
        """The windows whose name is exactly `title`, a few levels below the root (the window
        manager's frames hold the programs' windows)."""
        found, level = [], [self.root]
        for _ in range(depth):
            level = [c for w in level for c in self._children(w)]
            found += [w for w in level if self._name(w) == title]
        return found

    def opacity(self, wid):
        """The opacity the window asks of the compositor (0 to 0xffffffff); None when it asks none."""
        kind, fmt, count, left = ctypes.c_ulong(), ctypes.c_int(), ctypes.c_ulong(), ctypes.c_ulong()
        data = ctypes.c_void_p()
        if self.x11.XGetWindowProperty(self.dpy, wid, self.opacity_atom, 0, 1, 0, 0, ctypes.byref(kind),
                                       ctypes.byref(fmt), ctypes.byref(count), ctypes.byref(left),
                                       ctypes.byref(data)) != 0:
            return None
        try:
            if count.value < 1 or fmt.value != 32:
                return None
            return ctypes.cast(data, ctypes.POINTER(ctypes.c_ulong))[0] & 0xFFFFFFFF
        finally:
            if data:
                self.x11.XFree(data)

    def viewable(self, wid):
        """Mapped (with its parents), whether or not anything of it can be seen."""
        attributes = _Attributes()
        if not self.x11.XGetWindowAttributes(self.dpy, wid, ctypes.byref(attributes)):
            return False
        return attributes.map_state == IS_VIEWABLE

    def in_sight(self, wid):
        """Mapped and viewable, with a bounding shape that is not empty, not drawn at opacity 0.
        Read with the server held: a window unmapped and then given back its opacity between two
        of the reads would look mapped at full opacity, which it never was."""
        self.x11.XGrabServer(self.dpy)
        try:
            if not self.viewable(wid):
                return False
            count, ordering = ctypes.c_int(0), ctypes.c_int(0)
            rectangles = self.xext.XShapeGetRectangles(self.dpy, wid, SHAPE_BOUNDING, ctypes.byref(count),
                                                       ctypes.byref(ordering))
            if rectangles:
                self.x11.XFree(rectangles)
            return count.value > 0 and self.opacity(wid) != 0
        finally:
            self.x11.XUngrabServer(self.dpy)
            self.x11.XFlush(self.dpy)

    def rectangle(self, wid):
        """(x, y, width, height) of the window on the screen, or None once it has gone."""
        attributes = _Attributes()
        if not self.x11.XGetWindowAttributes(self.dpy, wid, ctypes.byref(attributes)):
            return None
        x, y, child = ctypes.c_int(), ctypes.c_int(), ctypes.c_ulong()
        self.x11.XTranslateCoordinates(self.dpy, wid, self.root, 0, 0, ctypes.byref(x), ctypes.byref(y),
                                       ctypes.byref(child))
        return x.value, y.value, attributes.width, attributes.height

    def grab(self, x, y, width, height, wid=None):
        """The screen's pixels in that rectangle as the compositor drew them on the root; with
        `wid`, the window's own pixels (x and y inside it) and their alpha."""
        image = self.x11.XGetImage(self.dpy, wid or self.root, x, y, width, height, 0xFFFFFFFF, Z_PIXMAP)
        if not image:
            raise AssertionError("no picture of the screen")
        try:
            im = image.contents
            if im.bits_per_pixel != 32:
                raise AssertionError(f"a screen of {im.bits_per_pixel} bits a pixel")
            rgb, alpha = bytearray(width * height * 3), bytearray(b"\xff" * (width * height))
            raw = ctypes.string_at(im.data, im.bytes_per_line * height)
            for row in range(height):
                line = raw[row * im.bytes_per_line:row * im.bytes_per_line + width * 4]
                # Little-endian 0x00RRGGBB: blue, green, red, padding in memory.
                rgb[row * width * 3 + 0:(row + 1) * width * 3:3] = line[2::4]
                rgb[row * width * 3 + 1:(row + 1) * width * 3:3] = line[1::4]
                rgb[row * width * 3 + 2:(row + 1) * width * 3:3] = line[0::4]
                if im.depth == 32:
                    alpha[row * width:(row + 1) * width] = line[3::4]
            return Picture(width, height, rgb, alpha, im.depth == 32)
        finally:
            self.x11.XFree(im.data)
            self.x11.XFree(image)
