#!/usr/bin/env bash
# The main job: installs what is missing, builds the i686 deliverables, and
#  1. converts the statements in samples/ with the real DLL under Wine (the
#     XML goes to build/demo/);
#  2. makes a demo installation in a Wine prefix of its own (registry values,
#     components.ini, the launcher, and stand-ins for the main program and a
#     downloaded installer), then runs tallyvine.exe through a normal start
#     and through a whole update handoff, printing each step as it happens;
#  3. builds both setup programs and, in a prefix of their own, installs
#     silently, starts tallyvine.exe, updates through the handoff with the
#     next version's update package and uninstalls (tools/demo_setup.sh).
set -euo pipefail
# Wine names files in the locale's character set: without a UTF-8 locale (a
# fresh minimal system has none) it cannot create a file named outside ASCII.
# C.UTF-8 is built into the C library, so it is there on every machine.
export LC_ALL=C.UTF-8
cd "$(dirname "$0")/.."
bash tools/setup.sh
cmake --preset mingw32 >/dev/null
cmake --build --preset mingw32 --target tvparse tvconvert tvlaunch tvaudit standin_tvcore standin_installer
bin=build/mingw32/bin
out=build/demo
mkdir -p "$out"

echo
echo "== Converting the sample statements with tvparse.dll"
run=build/mingw32/wine-run
for input in samples/*.ofx samples/*.qif; do
  name=$(basename "$input")
  kind=${name##*.}
  xml="$out/${name%.*}.xml"
  printf '%s -> %s: ' "$input" "$xml"
  "$run" "$bin/tvconvert.exe" "$kind" "$input" "$xml"
done
echo "The XML is in $(cd "$out" && pwd)"

echo
echo "== A demo installation in its own Wine prefix"
export WINEPREFIX=$PWD/$out/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
mkdir -p "$WINEPREFIX"
wineboot -u >/dev/null 2>&1
wineserver -w
# No window manager under Xvfb: unmanaged windows close at once.
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
key='Software\Kelvanor\Tallyvine'
install=$WINEPREFIX/drive_c/Tallyvine
downloads=$WINEPREFIX/drive_c/Downloads
rm -rf "$install" "$downloads"
mkdir -p "$install" "$downloads"
cp "$bin/tallyvine.exe" "$bin/tvaudit.exe" "$bin/tvparse.dll" "$bin/tvconvert.exe" "$install/"
# The main program is not ours: a stand-in records each run beside itself.
cp "$bin/standin_tvcore.exe" "$install/tvcore.exe"
cp "$bin/standin_installer.exe" "$downloads/atualizacao.exe"
printf '[components]\r\nComponent.0=programa\r\n[programa]\r\n' > "$install/components.ini"
n=0
for f in tallyvine.exe tvcore.exe tvparse.dll tvaudit.exe; do
  printf 'File.%d=C:\\Tallyvine\\%s\r\n' "$n" "$f" >> "$install/components.ini"
  n=$((n + 1))
done
# The i686 programs read the 32-bit view of HKLM\Software.
wine reg add "HKLM\\$key" /v InstallLocation /d 'C:\Tallyvine' /f /reg:32 >/dev/null
wine reg delete "HKCU\\$key" /v InstallRequest /f >/dev/null 2>&1 || true
temp_windows=$(wine cmd /c 'echo %TEMP%' | tr -d '\r')
temp=$(winepath -u "$temp_windows" | tr -d '\r')
temp=${temp%/}
echo "installation C:\\Tallyvine ($install), temporary directory $temp_windows"
echo "components.ini lists: tallyvine.exe tvcore.exe tvparse.dll tvaudit.exe"
xvfb-run -a -s "-screen 0 1024x768x24" wine "$install/tvaudit.exe" && echo "tvaudit.exe answers 0: the installation is complete"

# The stand-ins write UTF-16 records, one "name=value" line per field and an
# empty line after each run.
records() { [ -f "$1" ] && iconv -f UTF-16LE -t UTF-8 "$1" | awk 'BEGIN { RS = "" } { n++ } END { print n + 0 }' || echo 0; }
field() { iconv -f UTF-16LE -t UTF-8 "$1" | awk -v n="$2" -v k="$3" 'BEGIN { RS = ""; FS = "\n" } NR == n { for (i = 1; i <= NF; i++) if (index($i, k "=") == 1) print substr($i, length(k) + 2) }'; }
yes_no() { [ "$1" = 1 ] && echo yes || echo no; }
scratch_listing() { find "$temp" -maxdepth 2 -path "$temp/tvl*" 2>/dev/null | sed "s|^$temp/||" | sort | tr '\n' ' '; }

# Prints each run that a stand-in recorded in `file` since the last call: its
# command line, its current directory, and each "field:caption" as yes or no.
declare -A reported
report_runs() {
  local file=$1 label=$2 pair line
  shift 2
  local now
  now=$(records "$file")
  while [ "${reported[$file]}" -lt "$now" ]; do
    reported[$file]=$((reported[$file] + 1))
    local n=${reported[$file]}
    line="   $label ran: command line $(field "$file" "$n" commandLine), in $(field "$file" "$n" currentDirectory)"
    for pair in "$@"; do
      line+="; ${pair#*:}: $(yes_no "$(field "$file" "$n" "${pair%%:*}")")"
    done
    echo "$line"
  done
}

# Starts tallyvine.exe and reports, while its processes run, each run of a
# stand-in and each change of the scratch directory, then what is left.
watch_launcher() {
  local scratch_seen now
  reported[$install/tvcore-runs.txt]=$(records "$install/tvcore-runs.txt")
  reported[$downloads/installer-runs.txt]=$(records "$downloads/installer-runs.txt")
  scratch_seen=$(scratch_listing)
  echo "-> tallyvine.exe started from C:\\Tallyvine with no arguments"
  ( timeout 120 xvfb-run -a -s "-screen 0 1024x768x24" sh -c 'wine "$1"; status=$?; wineserver -w; exit $status' sh \
      "$install/tallyvine.exe"; echo $? > "$out/launcher.status" ) &
  local runner=$!
  while :; do
    local running=1
    kill -0 "$runner" 2>/dev/null || running=0
    report_runs "$install/tvcore-runs.txt" tvcore.exe "leftRequest:left an install request" \
      "launcherUpdated:sees the updated launcher"
    now=$(scratch_listing)
    if [ "$now" != "$scratch_seen" ]; then
      if [ -n "$now" ]; then
        echo "   the launcher made a scratch directory and copied itself there to run it: $now"
      else
        echo "   the restarted launcher removed the copy and the scratch directory"
      fi
      scratch_seen=$now
    fi
    report_runs "$downloads/installer-runs.txt" atualizacao.exe "launcherRunning:installed launcher still running" \
      "requestPresent:request still there" "launcherChanged:replaced tallyvine.exe"
    [ "$running" = 1 ] || break
    sleep 0.05
  done
  wait "$runner" || true
  echo "<- every process has ended; tallyvine.exe exit code $(cat "$out/launcher.status")"
  if wine reg query "HKCU\\$key" /v InstallRequest >/dev/null 2>&1; then
    echo "   left behind: an install request"
  else
    echo "   left behind: no install request"
  fi
  now=$(scratch_listing)
  echo "   left behind in the temporary directory: ${now:-nothing of the handoff}"
}

echo
echo "== A normal start"
watch_launcher

echo
echo "== An update through the handoff"
echo "tvcore.exe is told to leave an install request for C:\\Downloads\\atualizacao.exe, as the real main"
echo "program does after downloading an update"
printf 'C:\\Downloads\\atualizacao.exe' | iconv -f UTF-8 -t UTF-16LE > "$install/tvcore-request.txt"
watch_launcher
if tail -c 40 "$install/tallyvine.exe" | grep -q 'stand-in update'; then
  echo "C:\\Tallyvine\\tallyvine.exe is now the updated file"
fi
wineserver -k 2>/dev/null || true

# The setup programs: a silent install, a real update through the handoff
# and an uninstall, in a prefix of their own.
bash tools/demo_setup.sh
