#!/bin/sh
# Makes a Wine prefix anew, as a machine on which the product has never been
# installed, ready for programs that show boxes under Xvfb:
#   sh tools/fresh_prefix.sh PREFIX
set -e
export WINEPREFIX="$1" LC_ALL=C.UTF-8 WINEDEBUG="${WINEDEBUG:--all}"
# No browser or .NET runtime is wanted, nor menu entries on the host.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
# A server still running for the old prefix would be asked by the new one's
# first program, if the new directory got the old one's inode number.
[ -d "$1" ] && wineserver -k 2>/dev/null || true
rm -rf "$1"
mkdir -p "$1"
# Wine's messages are kept for when it fails; it says, too, that it has
# made the configuration, which is no news here.
wineboot -u >/dev/null 2>"$1/wineboot.log" || { cat "$1/wineboot.log" >&2; exit 1; }
wineserver -w
# Without a window manager (Xvfb has none) Wine waits two seconds each time
# a managed window is hidden; unmanaged boxes close at once.
wine reg add "HKCU\\Software\\Wine\\X11 Driver" /v Managed /d N /f >/dev/null
