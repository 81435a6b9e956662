"""A window's shapes as the X server holds them (the SHAPE extension, through libXext)."""
import ctypes

SHAPE_BOUNDING, SHAPE_INPUT = 0, 2


class _Rectangle(ctypes.Structure):
    _fields_ = [("x", ctypes.c_short), ("y", ctypes.c_short), ("width", ctypes.c_ushort), ("height", ctypes.c_ushort)]


def _libraries():
    x11, xext = ctypes.CDLL("libX11.so.6"), ctypes.CDLL("libXext.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    x11.XFree.argtypes = [ctypes.c_void_p]
    xext.XShapeGetRectangles.restype = ctypes.POINTER(_Rectangle)
    xext.XShapeGetRectangles.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.POINTER(ctypes.c_int),
                                         ctypes.POINTER(ctypes.c_int)]
    return x11, xext


def rectangles(display, wid, kind):
    """(x, y, width, height) of each rectangle of the window's bounding or input shape; none
    when the shape is empty."""
    x11, xext = _libraries()
    dpy = x11.XOpenDisplay(display.encode())
    if not dpy:
        raise AssertionError("cannot open display " + display)
    try:
        count, ordering = ctypes.c_int(0), ctypes.c_int(0)
        found = xext.XShapeGetRectangles(dpy, int(wid), kind, ctypes.byref(count), ctypes.byref(ordering))
        out = [(found[i].x, found[i].y, found[i].width, found[i].height) for i in range(count.value)]
        if found:
            x11.XFree(found)
        return out
    finally:
        x11.XCloseDisplay(dpy)


def input_and_bounding(display, wid):
    return rectangles(display, wid, SHAPE_INPUT), rectangles(display, wid, SHAPE_BOUNDING)
