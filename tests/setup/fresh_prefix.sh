#!/bin/sh
# Makes the setup tests' Wine prefix anew: a machine on which the product
# has never been installed. $1 is the runner that names the prefix, $2 the
# prefix itself.
set -e
rm -rf "$2"
"$1" --prepare
# Without a window manager (Xvfb has none) Wine waits two seconds each time
# a managed window is hidden; boxes are closed at once when unmanaged.
"$1" reg add "HKCU\\Software\\Wine\\X11 Driver" /v Managed /d N /f >/dev/null
