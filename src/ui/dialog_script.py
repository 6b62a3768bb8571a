# grix's own dialog program for desktops without zenity: a Gtk 3 script that
# understands the part of zenity's command line that grix uses.  The build
# embeds this file into the executable, which runs it with "python3 -c", so
# nothing is installed beside grix.  Texts are shown as plain text, never as
# markup.
#
#   --info / --warning / --error   a message with one OK button; exit code 0
#   --forms                        a form; on OK the entries joined by the
#                                  --separator= value ("|" by default) and a
#                                  line break on stdout, exit code 0; else
#                                  exit code 1 and no output
#   --question                     a question with --ok-label and
#                                  --cancel-label buttons: exit code 0 for
#                                  the first, 1 for the other or closing
#   --progress                     a pulsating bar without buttons that stays
#                                  until stdin reaches end of file (exit code
#                                  0) or the process is terminated
#   --text TEXT, --NAME=VALUE      options (text, title, ok-label, ...)
#   --add-entry=LABEL              one more form entry, in order
# Anything else (--no-wrap, --pulsate, --no-cancel, --auto-close) is ignored.
import os
import sys

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import GLib, Gtk  # noqa: E402

KINDS = ("--info", "--warning", "--error", "--forms", "--progress", "--question")


def parse(args):
    options, labels, kind = {}, [], "info"
    i = 0
    while i < len(args):
        arg = args[i]
        if arg in KINDS:
            kind = arg[2:]
        elif arg == "--text" and i + 1 < len(args):
            i += 1
            options["text"] = args[i]
        elif arg.startswith("--add-entry="):
            labels.append(arg[len("--add-entry="):])
        elif arg.startswith("--") and "=" in arg:
            name, value = arg[2:].split("=", 1)
            options[name] = value
        i += 1
    return options, labels, kind


def form(options, labels):
    dialog = Gtk.Dialog(title=options.get("title", ""))
    dialog.add_button(options.get("cancel-label", "Cancel"), Gtk.ResponseType.CANCEL)
    dialog.add_button(options.get("ok-label", "OK"), Gtk.ResponseType.OK)
    box = dialog.get_content_area()
    box.set_spacing(8)
    box.set_border_width(12)
    text = Gtk.Label(label=options.get("text", ""))
    text.set_line_wrap(True)
    text.set_max_width_chars(90)
    text.set_selectable(True)
    text.set_xalign(0)
    box.add(text)
    dialog.set_resizable(False)
    entries = []
    for label in labels:
        box.add(Gtk.Label(label=label, xalign=0))
        entry = Gtk.Entry()
        entry.set_activates_default(True)
        box.add(entry)
        entries.append(entry)
    dialog.set_default_response(Gtk.ResponseType.OK)
    dialog.show_all()
    if entries:
        entries[0].grab_focus()
    if dialog.run() != Gtk.ResponseType.OK:
        return 1
    separator = options.get("separator", "|")
    answer = separator.join(entry.get_text() for entry in entries) + "\n"
    sys.stdout.buffer.write(answer.encode("utf-8", "surrogateescape"))
    sys.stdout.flush()
    return 0


def message(options, kind):
    types = {"warning": Gtk.MessageType.WARNING, "error": Gtk.MessageType.ERROR}
    dialog = Gtk.MessageDialog(message_type=types.get(kind, Gtk.MessageType.INFO),
                               buttons=Gtk.ButtonsType.OK, text=options.get("text", ""))
    dialog.set_title(options.get("title", ""))
    dialog.run()
    return 0


def question(options):
    dialog = Gtk.MessageDialog(message_type=Gtk.MessageType.QUESTION,
                               buttons=Gtk.ButtonsType.NONE, text=options.get("text", ""))
    dialog.set_title(options.get("title", ""))
    dialog.add_button(options.get("cancel-label", "No"), Gtk.ResponseType.CANCEL)
    dialog.add_button(options.get("ok-label", "Yes"), Gtk.ResponseType.OK)
    dialog.set_default_response(Gtk.ResponseType.OK)
    for label in dialog.get_message_area().get_children():
        label.set_max_width_chars(80)
    return 0 if dialog.run() == Gtk.ResponseType.OK else 1


def progress(options):
    window = Gtk.Window(title=options.get("title", ""))
    window.set_resizable(False)
    box = Gtk.Box(orientation=Gtk.Orientation.VERTICAL, spacing=8)
    box.set_border_width(12)
    text = Gtk.Label(label=options.get("text", ""))
    text.set_line_wrap(True)
    text.set_max_width_chars(100)
    text.set_xalign(0)
    box.add(text)
    bar = Gtk.ProgressBar()
    box.add(bar)
    window.add(box)
    window.connect("delete-event", lambda *_: Gtk.main_quit())
    GLib.timeout_add(100, lambda: bar.pulse() or True)

    def on_input(fd, _condition):
        if os.read(fd, 4096):
            return True  # progress lines carry nothing for a pulsating bar
        Gtk.main_quit()
        return False

    GLib.io_add_watch(sys.stdin.fileno(), GLib.PRIORITY_DEFAULT,
                      GLib.IO_IN | GLib.IO_HUP | GLib.IO_ERR, on_input)
    window.show_all()
    Gtk.main()
    return 0


def main(args):
    options, labels, kind = parse(args)
    if kind == "forms":
        return form(options, labels)
    if kind == "progress":
        return progress(options)
    if kind == "question":
        return question(options)
    return message(options, kind)


sys.exit(main(sys.argv[1:]))
