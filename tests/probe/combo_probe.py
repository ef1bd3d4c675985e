#!/usr/bin/python3
# Temporary probe: the answer list as AT-SPI shows it, at start, after Question and after a
# choice, and the events sent meanwhile.
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

pid = int(sys.argv[1])


def application():
    desktop = pyatspi.Registry.getDesktop(0)
    for k in range(desktop.childCount):
        a = desktop.getChildAtIndex(k)
        if a is not None and a.get_process_id() == pid:
            return a
    return None


def descendants(node):
    for k in range(node.childCount):
        c = node.getChildAtIndex(k)
        if c is None:
            continue
        yield c
        yield from descendants(c)


def describe(n):
    try:
        states = [pyatspi.stateToString(s) for s in n.getState().getStates()]
        states = [s for s in states if s in ("focused", "focusable", "editable", "showing",
                                              "expanded", "selected", "selectable", "active")]
    except Exception as e:
        states = ["?" + str(e)]
    rel = []
    try:
        for r in n.getRelationSet():
            rel.append("%s->%s" % (r.getRelationString() if hasattr(r, "getRelationString")
                                   else r.getRelationType(),
                                   [(r.getTarget(k).getRoleName(), r.getTarget(k).name)
                                    for k in range(r.getNTargets())]))
    except Exception as e:
        rel.append("?" + str(e))
    text = None
    try:
        t = n.queryText()
        text = t.getText(0, -1)
    except Exception:
        pass
    value = None
    try:
        v = n.queryValue()
        value = v.currentValue
    except Exception:
        pass
    ifaces = []
    try:
        ifaces = n.get_interfaces()
    except Exception:
        pass
    try:
        attrs = n.getAttributes()
    except Exception:
        attrs = None
    return ("%s name=%r desc=%r text=%r value=%r states=%s rel=%s ifaces=%s attrs=%s"
            % (n.getRoleName(), n.name, n.description, text, value, states, rel, ifaces, attrs))


def dump(title):
    print("=== " + title)
    for n in descendants(frame):
        if n.getRoleName() == "combo box":
            print(" COMBO " + describe(n))
            for k in range(n.childCount):
                c = n.getChildAtIndex(k)
                print("   child %d: %s" % (k, describe(c)))
                if c.getRoleName() in ("list", "menu"):
                    for j in range(min(c.childCount, 3)):
                        print("     item %d: %s" % (j, describe(c.getChildAtIndex(j))))
        if n.getRoleName() == "label" and n.name in ("Capital",):
            print(" LABEL " + describe(n))
    sys.stdout.flush()


end = time.monotonic() + 20
app = None
while app is None and time.monotonic() < end:
    app = application()
    time.sleep(0.2)
frame = None
while frame is None and time.monotonic() < end:
    frame = next((c for c in descendants(app) if c.getRoleName() == "frame"), None)
    time.sleep(0.2)
time.sleep(1)


def on_event(e):
    try:
        src = e.source
        who = "%s %r" % (src.getRoleName(), src.name)
        if src.getRoleName() not in ("combo box", "text", "entry", "list", "list item",
                                     "push button", "menu", "menu item"):
            return
        if src.getRoleName() == "push button" and "focus" not in e.type:
            return
    except Exception:
        who = "?"
    any_data = e.any_data
    if hasattr(any_data, "getRoleName"):
        any_data = "<%s %r>" % (any_data.getRoleName(), any_data.name)
    print("  EVENT %s d1=%s d2=%s any=%r src=%s" % (e.type, e.detail1, e.detail2, any_data, who))
    sys.stdout.flush()


window = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", "^Starspan$"],
                        capture_output=True, text=True, timeout=30).stdout.split()[0]
for attempt in range(20):
    if subprocess.run(["xdotool", "windowfocus", "--sync", window]).returncode == 0:
        break
    time.sleep(0.25)

steps = [
    ("at start", []),
    ("after Question (space)", ["space"]),
    ("after alt+Down", ["alt+Down"]),
    ("after Down", ["Down"]),
    ("after Return", ["Return"]),
    ("after Tab", ["Tab"]),
    ("after space (Answer)", ["space"]),
    ("after second Question", ["space"]),
    ("after Down (closed)", ["Down"]),
    ("after typing A", ["A"]),
]


def run_steps():
    if not steps:
        pyatspi.Registry.stop()
        return False
    title, keys = steps.pop(0)
    if keys:
        print("--- keys %s" % keys)
        subprocess.run(["xdotool", "key", "--delay", "150", *keys], check=True)
    GLib.timeout_add(1200, lambda: (dump(title), run_steps()) and False)
    return False


pyatspi.Registry.registerEventListener(on_event, "object:property-change:accessible-name",
                                       "object:property-change:accessible-value",
                                       "object:property-change:accessible-description",
                                       "object:text-changed", "object:state-changed:focused",
                                       "focus:", "object:active-descendant-changed",
                                       "object:selection-changed", "object:value-changed",
                                       "object:text-caret-moved")
GLib.timeout_add(500, run_steps)
pyatspi.Registry.start()
