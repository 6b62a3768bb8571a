# Placeholder: replaced by the Gtk dialog script.
import sys
sys.exit(1)
