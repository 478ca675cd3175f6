#!/usr/bin/env bash
# The main job's installer part (tools/demo.sh runs it last): builds both
# setup programs, installs the i686 one silently into a Wine prefix of its
# own, made anew, starts tallyvine.exe, runs a real update through the
# handoff with the update package of the next version, and uninstalls,
# printing each step as it happens. The packaged main program is the build's
# demo tvcore.exe.
set -euo pipefail
# Wine names files in the locale's character set; C.UTF-8 is always there.
export LC_ALL=C.UTF-8
cd "$(dirname "$0")/.."
bash tools/setup.sh >/dev/null
version=$(sed -n 's/^project(Tallyvine VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)

echo
echo "== Building both setup programs"
for preset in mingw32 mingw64; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" --target tvsetup tvsetup_next >/dev/null
  for package in build/"$preset"/setup/*.exe build/"$preset"/setup/next/*.exe; do
    printf '   %s (%s bytes)\n' "$package" "$(stat -c %s "$package")"
  done
done
setup=$PWD/build/mingw32/setup/tallyvine-setup-$version-i686.exe
next_update=$(ls "$PWD"/build/mingw32/setup/next/tallyvine-update-*-i686.exe)

echo
echo "== A silent install into a fresh Wine prefix"
out=build/demo
export WINEPREFIX=$PWD/$out/setup-prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
sh tools/fresh_prefix.sh "$WINEPREFIX"
key='Software\Kelvanor\Tallyvine'
uninstall_key='Software\Microsoft\Windows\CurrentVersion\Uninstall\Tallyvine'
# Every program here is 32-bit and reads the 32-bit view of HKLM\Software.
# A missing value prints nothing.
value() { { wine reg query "$1" /v "$2" /reg:32 2>/dev/null || true; } | tr -d '\r' | awk -v v="$2" '$1 == v { $1 = ""; $2 = ""; sub(/^ +/, ""); print }'; }
# Runs a Windows program and every process it starts until all have ended.
run() { xvfb-run -a -s "-screen 0 1024x768x24" sh -c 'wine "$@"; status=$?; wineserver -w; exit $status' sh "$@"; }

echo "-> $(basename "$setup") /S"
status=0
run "$setup" /S || status=$?
echo "<- exit code $status"
directory=$(value "HKLM\\$key" InstallLocation)
install=$(winepath -u "$directory" | tr -d '\r')
install=${install%/}
echo "   InstallLocation: $directory"
echo "   files: $(cd "$install" && ls | tr '\n' ' ')"
echo "   Uninstall entry: $(value "HKLM\\$uninstall_key" DisplayName) $(value "HKLM\\$uninstall_key" DisplayVersion)," \
  "by $(value "HKLM\\$uninstall_key" Publisher), $(value "HKLM\\$uninstall_key" UninstallString)"
echo "   components.ini:"
iconv -f UTF-16 -t UTF-8 "$install/components.ini" | tr -d '\r' | sed 's/^/      /'
status=0
run "$install/tvaudit.exe" || status=$?
echo "   tvaudit.exe answers $status"

starts() { value "HKCU\\$key" DemoStarts; }
manifest_says_installing() { iconv -f UTF-16 -t UTF-8 "$install/components.ini" 2>/dev/null | grep -q '^Installing='; }
temp=$(winepath -u "$(wine cmd /c 'echo %TEMP%' | tr -d '\r')" | tr -d '\r')
temp=${temp%/}
scratch_listing() { find "$temp" -maxdepth 2 -path "$temp/tvl*" 2>/dev/null | sed "s|^$temp/||" | sort | tr '\n' ' '; }

# Starts tallyvine.exe from the installation directory, as the Start menu
# does, and reports what it sees change while the processes run.
watch_launcher() {
  local seen now installing=0 runner status_file=$PWD/$out/setup-launcher.status before
  before=$(($(starts)))
  seen=$(scratch_listing)
  echo "-> tallyvine.exe started from the installation directory"
  ( cd "$install" && run "$install/tallyvine.exe"; echo $? > "$status_file" ) &
  runner=$!
  while :; do
    local running=1
    kill -0 "$runner" 2>/dev/null || running=0
    now=$(scratch_listing)
    if [ "$now" != "$seen" ]; then
      if [ -n "$now" ]; then
        echo "   the launcher made a scratch directory and copied itself there: $now"
      else
        echo "   the restarted launcher removed its copy and the scratch directory"
      fi
      seen=$now
    fi
    if manifest_says_installing; then
      [ "$installing" = 1 ] || echo "   the update package has begun: components.ini says Installing"
      installing=1
    elif [ "$installing" = 1 ]; then
      echo "   the update package has copied the files and cleared Installing"
      installing=0
    fi
    [ "$running" = 1 ] || break
    sleep 0.02
  done
  wait "$runner" || true
  echo "<- every process has ended; tallyvine.exe exit code $(cat "$status_file")"
  echo "   the main program ran $(($(starts) - before)) times; install request left: $(value "HKCU\\$key" InstallRequest | grep . || echo none)"
}

echo
echo "== A normal start"
watch_launcher

echo
echo "== A real update through the handoff"
downloads=$WINEPREFIX/drive_c/Downloads
mkdir -p "$downloads"
cp "$next_update" "$downloads/"
package="C:\\Downloads\\$(basename "$next_update")"
echo "The main program is told of a downloaded update ($package) and, when it runs, leaves an"
echo "InstallRequest naming it, as the product does after a download."
wine reg add "HKCU\\$key" /v DemoUpdate /d "$package" /f >/dev/null
watch_launcher
echo "   the installation is now version $(value "HKLM\\$uninstall_key" DisplayVersion)"
status=0
run "$install/tvaudit.exe" || status=$?
echo "   tvaudit.exe answers $status"

echo
echo "== Uninstalling"
echo "-> uninstall.exe /S"
run "$install/uninstall.exe" /S
echo "<- left in $directory: $(ls -A "$install" 2>/dev/null | tr '\n' ' ' || true)$([ -d "$install" ] || echo 'nothing, the directory is gone')"
echo "   InstallLocation: $(value "HKLM\\$key" InstallLocation | grep . || echo gone);" \
  "Uninstall entry: $(value "HKLM\\$uninstall_key" DisplayName | grep . || echo gone)"
wineserver -k 2>/dev/null || true
