#!/bin/sh
# Makes sure the local CUPS scheduler runs and has the test queue on the cups-pdf backend.
# The queue name must not look virtual ("pdf", "xps", "fax", "onenote"): the receipt printer skips those.
set -eu
QUEUE="${1:-TarvoTermal}"
PPD=/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd
exec 9>/tmp/tarvo-cups-setup.lock
flock 9
if lpstat -r 2>/dev/null | grep -q "not running"; then
  /usr/sbin/cupsd
  i=0
  while lpstat -r 2>/dev/null | grep -q "not running"; do
    i=$((i + 1))
    [ "$i" -gt 50 ] && { echo "cupsd did not start" >&2; exit 1; }
    sleep 0.1
  done
fi
if ! lpstat -p "$QUEUE" >/dev/null 2>&1; then
  lpadmin -p "$QUEUE" -E -v cups-pdf:/ -P "$PPD"
fi
# cups-pdf takes PostScript, so CUPS turns each PDF into PostScript first. Its default converter
# (Ghostscript) turns the embedded fonts into unnamed Type 3 glyphs and no text survives; the cairo
# converter keeps the text of every Latin-1 letter.
lpadmin -p "$QUEUE" -o pdftops-renderer-default=pdftocairo
cupsenable "$QUEUE"
cupsaccept "$QUEUE"
