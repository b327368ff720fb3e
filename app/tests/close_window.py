#!/usr/bin/env python3
"""Waits for a top-level window with the given title and asks it to close the
way a window manager would (WM_DELETE_WINDOW), using Xlib through ctypes.
Exit 0 when the request was sent, 1 when no such window appeared in time.

With --ask-wm WINDOW-ID it asks the window manager to close that window
instead, as the window's close button does (_NET_CLOSE_WINDOW to the root).

With --prepare it only creates the window-manager atoms and then holds its
connection open until killed: a bare test display has no window manager to
create them, a program that looks them up before anyone made them never learns
the close protocol, and the display forgets them when its last client leaves."""
import ctypes
import ctypes.util
import sys
import time

prepare_only = sys.argv[1] == "--prepare"
title = sys.argv[1].encode()
timeout = float(sys.argv[2]) if len(sys.argv) > 2 and sys.argv[1] != "--ask-wm" else 20.0

x = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11") or "libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XDefaultRootWindow.restype = ctypes.c_ulong
x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                         ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                         ctypes.POINTER(ctypes.c_uint)]


class TextProperty(ctypes.Structure):
    _fields_ = [("value", ctypes.c_char_p), ("encoding", ctypes.c_ulong), ("format", ctypes.c_int),
                ("nitems", ctypes.c_ulong)]


# XGetWMName, unlike XFetchName, also returns names stored as UTF8_STRING.
x.XGetWMName.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(TextProperty)]
x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
x.XFlush.argtypes = [ctypes.c_void_p]
x.XFree.argtypes = [ctypes.c_void_p]


class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class Event(ctypes.Union):
    _fields_ = [("client", ClientMessage), ("pad", ctypes.c_long * 24)]


display = x.XOpenDisplay(None)
if not display:
    sys.exit("no X display")
root = x.XDefaultRootWindow(display)
protocols = x.XInternAtom(display, b"WM_PROTOCOLS", 0)
delete = x.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
x.XInternAtom(display, b"_NET_WM_PING", 0)
x.XInternAtom(display, b"WM_TAKE_FOCUS", 0)
x.XFlush(display)
if prepare_only:
    print("ready", flush=True)
    while True:
        time.sleep(3600)

if sys.argv[1] == "--ask-wm":
    event = Event()
    event.client.type = 33  # ClientMessage
    event.client.window = int(sys.argv[2], 0)
    event.client.message_type = x.XInternAtom(display, b"_NET_CLOSE_WINDOW", 0)
    event.client.format = 32
    event.client.data[0] = 0  # CurrentTime
    event.client.data[1] = 2  # from the user, as a close button
    substructure = (1 << 19) | (1 << 20)
    x.XSendEvent(display, root, 0, substructure, ctypes.byref(event))
    x.XFlush(display)
    sys.exit(0)


def find(window):
    name = TextProperty()
    if x.XGetWMName(display, window, ctypes.byref(name)) and name.value == title:
        return window
    r, p = ctypes.c_ulong(), ctypes.c_ulong()
    children, count = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
    if not x.XQueryTree(display, window, ctypes.byref(r), ctypes.byref(p), ctypes.byref(children),
                        ctypes.byref(count)):
        return None
    found = None
    for i in range(count.value):
        found = find(children[i])
        if found:
            break
    if children:
        x.XFree(children)
    return found


deadline = time.time() + timeout
window = None
while time.time() < deadline and not window:
    window = find(root)
    if not window:
        time.sleep(0.2)
if not window:
    sys.exit(1)

event = Event()
event.client.type = 33  # ClientMessage
event.client.window = window
event.client.message_type = protocols
event.client.format = 32
event.client.data[0] = delete
event.client.data[1] = 0  # CurrentTime
status = x.XSendEvent(display, window, 0, 0, ctypes.byref(event))
x.XFlush(display)
print("asked window", hex(window), "to close" if status else "to close: not sent")
