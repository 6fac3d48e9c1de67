# Stands in for the desktop's file manager on the session bus
# (org.freedesktop.FileManager1): each ShowItems call appends the URIs it was
# asked to show to the file named by the first argument, one per line.
import sys

from gi.repository import Gio, GLib

XML = """<node><interface name="org.freedesktop.FileManager1">
<method name="ShowItems"><arg type="as" direction="in"/><arg type="s" direction="in"/></method>
<method name="ShowFolders"><arg type="as" direction="in"/><arg type="s" direction="in"/></method>
</interface></node>"""
log = sys.argv[1]


def call(conn, sender, path, iface, method, params, invocation):
    if method == "ShowItems":
        with open(log, "a", encoding="utf-8") as f:
            f.write("".join(uri + "\n" for uri in params.unpack()[0]))
    invocation.return_value(None)


def acquired(conn, name):
    conn.register_object("/org/freedesktop/FileManager1", Gio.DBusNodeInfo.new_for_xml(XML).interfaces[0], call)


Gio.bus_own_name(Gio.BusType.SESSION, "org.freedesktop.FileManager1", Gio.BusNameOwnerFlags.NONE,
                 None, acquired, lambda *a: sys.exit(1))
GLib.MainLoop().run()
