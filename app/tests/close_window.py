#!/usr/bin/env python3
"""Waits for a top-level window with the given title and asks it to close the
way a window manager would (WM_DELETE_WINDOW), using Xlib through ctypes.
Exit 0 when the request was sent, 1 when no such window appeared in time.

    close_window.py [--pid PID] TITLE [SECONDS]

With --pid only a window of that process (its _NET_WM_PID) counts: the tests
share one display, and another test's program carries the same title.

With --decoy TITLE it maps a window of its own with that title, says "ready"
and waits; asked to close, it says so and ends with 1. It stands for another
program on the display that a test must leave alone.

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

import os

args = sys.argv[1:]
prepare_only = args[0] == "--prepare"
pid = None
if args[0] == "--pid":
    pid = int(args[1])
    args = args[2:]
title = (args[1] if args[0] == "--decoy" else args[0]).encode()
timeout = float(args[1]) if len(args) > 1 and args[0] not in ("--ask-wm", "--decoy") else 20.0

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
x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
x.XCloseDisplay.argtypes = [ctypes.c_void_p]
x.XFree.argtypes = [ctypes.c_void_p]
x.XGetWindowProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_long, ctypes.c_long,
                                 ctypes.c_int, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                                 ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_ulong),
                                 ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_void_p)]
x.XCreateSimpleWindow.restype = ctypes.c_ulong
x.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                  ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_ulong]
x.XStoreName.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_char_p]
x.XSetWMProtocols.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong), ctypes.c_int]
x.XChangeProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int,
                              ctypes.c_int, ctypes.c_void_p, ctypes.c_int]
x.XMapWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]


class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class Event(ctypes.Union):
    _fields_ = [("client", ClientMessage), ("pad", ctypes.c_long * 24)]


def hang_up(display):
    """Waits until the server has handled every request sent, then closes the
    connection. A server that sees the hang-up before it has read the last
    requests drops them unread (it closes a connection that reports an error
    at once), so a close flushed just before the script ends can be lost when
    the server is slow, as on a busy machine."""
    x.XSync(display, 0)
    x.XCloseDisplay(display)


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

if args[0] == "--ask-wm":
    event = Event()
    event.client.type = 33  # ClientMessage
    event.client.window = int(args[1], 0)
    event.client.message_type = x.XInternAtom(display, b"_NET_CLOSE_WINDOW", 0)
    event.client.format = 32
    event.client.data[0] = 0  # CurrentTime
    event.client.data[1] = 2  # from the user, as a close button
    substructure = (1 << 19) | (1 << 20)
    x.XSendEvent(display, root, 0, substructure, ctypes.byref(event))
    hang_up(display)
    sys.exit(0)


if args[0] == "--decoy":
    decoy = x.XCreateSimpleWindow(display, root, 0, 0, 200, 100, 0, 0, 0)
    x.XStoreName(display, decoy, title)
    wanted = (ctypes.c_ulong * 1)(delete)
    x.XSetWMProtocols(display, decoy, wanted, 1)
    own = (ctypes.c_long * 1)(os.getpid())
    cardinal = 6  # XA_CARDINAL
    x.XChangeProperty(display, decoy, x.XInternAtom(display, b"_NET_WM_PID", 0), cardinal, 32, 0, own, 1)
    x.XMapWindow(display, decoy)
    x.XFlush(display)
    print("ready", hex(decoy), flush=True)
    event = Event()
    while True:
        x.XNextEvent(display, ctypes.byref(event))
        if event.client.type == 33 and event.client.message_type == protocols and event.client.data[0] == delete:
            print("the decoy", hex(decoy), "was asked to close", flush=True)
            sys.exit(1)

net_wm_pid = x.XInternAtom(display, b"_NET_WM_PID", 0)


def pid_of(window):
    kind, size, count, left = ctypes.c_ulong(), ctypes.c_int(), ctypes.c_ulong(), ctypes.c_ulong()
    data = ctypes.c_void_p()
    if x.XGetWindowProperty(display, window, net_wm_pid, 0, 1, 0, 6, ctypes.byref(kind), ctypes.byref(size),
                            ctypes.byref(count), ctypes.byref(left), ctypes.byref(data)) != 0 or not data.value:
        return None
    value = ctypes.cast(data, ctypes.POINTER(ctypes.c_long))[0] if size.value == 32 and count.value == 1 else None
    x.XFree(data)
    return value


def named(value):
    return value == title or (value or b"").endswith(" \u2014 ".encode() + title)


def find(window):
    name = TextProperty()
    # The main window names its project first: "abc — Kobu Studio".
    if x.XGetWMName(display, window, ctypes.byref(name)) and named(name.value) and (pid is None or
                                                                                      pid_of(window) == pid):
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
hang_up(display)
print("asked window", hex(window), "to close" if status else "to close: not sent")
