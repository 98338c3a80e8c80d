#!/usr/bin/python3
"""A GTK 3 window that offers files as text/uri-list when the pointer drags from it, with the drag
code every GTK file manager runs. Usage: gtk3_drag_source.py TITLE LOG URI...

Writes to LOG, one line each: "ready" once the window is shown, "action NAME" whenever the drop
target's answer changes the drag's action, and "end" when the drag is over (dropped or not)."""

import sys

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, Gtk  # noqa: E402

title, log_path, uris = sys.argv[1], sys.argv[2], sys.argv[3:]


def log(line):
    with open(log_path, "a", encoding="utf-8") as log_file:
        log_file.write(line + "\n")


def on_drag_begin(_widget, context):
    context.connect("action-changed", lambda _c, action: log("action " + action.value_nicks[0] if action else "action none"))


def on_drag_data_get(_widget, _context, data, _info, _time):
    data.set_uris(uris)


window = Gtk.Window(title=title)
window.set_default_size(200, 200)
window.move(0, 0)
area = Gtk.EventBox()
area.add(Gtk.Label(label="drag from here"))
area.drag_source_set(Gdk.ModifierType.BUTTON1_MASK, [Gtk.TargetEntry.new("text/uri-list", 0, 0)], Gdk.DragAction.COPY)
area.connect("drag-begin", on_drag_begin)
area.connect("drag-data-get", on_drag_data_get)
area.connect("drag-end", lambda *_: log("end"))
window.add(area)
window.connect("destroy", Gtk.main_quit)
window.connect("map-event", lambda *_: log("ready"))
window.show_all()
Gtk.main()
