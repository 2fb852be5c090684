#!/usr/bin/env python3
"""Stands in for the window manager that Xvfb lacks.

x11-wm.py atoms          creates the atoms a window manager would, so that
                         programs started later offer WM_DELETE_WINDOW
x11-wm.py close WINDOW   asks WINDOW to close as a close button does, with the
                         WM_DELETE_WINDOW client message
"""
import ctypes
import sys

CLIENT_MESSAGE = 33


class ClientMessageEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class Event(ctypes.Union):
    # Xlib pads every XEvent to 24 longs.
    _fields_ = [("xclient", ClientMessageEvent), ("pad", ctypes.c_long * 24)]


xlib = ctypes.CDLL("libX11.so.6")
xlib.XOpenDisplay.restype = ctypes.c_void_p
xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
xlib.XInternAtom.restype = ctypes.c_ulong
xlib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
xlib.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.POINTER(Event)]
xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]


def close(display, window):
    event = Event()
    event.xclient.type = CLIENT_MESSAGE
    event.xclient.window = window
    event.xclient.message_type = xlib.XInternAtom(display, b"WM_PROTOCOLS", 0)
    event.xclient.format = 32
    event.xclient.data[0] = xlib.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
    return xlib.XSendEvent(display, window, 0, 0, ctypes.byref(event)) != 0


def main(args):
    display = xlib.XOpenDisplay(None)
    if not display:
        return "x11-wm.py: cannot open the display"
    try:
        if args == ["atoms"]:
            for name in (b"WM_PROTOCOLS", b"WM_DELETE_WINDOW", b"WM_TAKE_FOCUS", b"WM_STATE"):
                xlib.XInternAtom(display, name, 0)
            return 0
        if len(args) == 2 and args[0] == "close":
            return 0 if close(display, int(args[1], 0)) else "x11-wm.py: the close request was not sent"
        return __doc__
    finally:
        xlib.XCloseDisplay(display)  # flushes the requests


sys.exit(main(sys.argv[1:]))
