#!/usr/bin/env bash
# The native tvparse command as a person uses it: result line, exit code, and
# what lands in the output, also when writing fails.
set -u
tvparse=$1 samples=$2 work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
check() {  # check NAME EXPECTED-RC STDERR-PATTERN -- command...
  local name=$1 rc=$2 pattern=$3; shift 4
  "$@" 2>"$work/err" >"$work/out"; local got=$?
  if [ "$got" != "$rc" ] || ! grep -qE "$pattern" "$work/err" "$work/out"; then
    echo "FAIL $name: exit $got, said: $(cat "$work/err" "$work/out" | head -c 300)"; failures=$((failures+1))
  fi
}
check ofx 0 '^tvparse: 0x00000000 S_OK: converted$' -- "$tvparse" ofx "$samples/extrato_1252.ofx" "$work/a.xml"
check qif 0 '^tvparse: 0x00000000 S_OK: converted$' -- "$tvparse" qif "$samples/extrato_divisoes.qif" "$work/b.xml"
check utf16 0 '^tvparse: 0x00000000 S_OK: converted$' -- "$tvparse" ofx "$samples/extrato_utf16le.ofx" "$work/c.xml"
check bad-format 1 '^tvparse: 0x80040200 CONV_E_BADFORMAT: malformed input$' -- "$tvparse" qif "$samples/extrato_1252.ofx" "$work/d.xml"
check missing-input 1 "^tvparse: cannot read '.*': No such file or directory" -- "$tvparse" ofx "$work/none.ofx" "$work/e.xml"
check missing-dir 1 "^tvparse: cannot create" -- "$tvparse" ofx "$samples/extrato_1252.ofx" "$work/no/dir.xml"
check disk-full 1 "^tvparse: cannot write '/dev/full': No space left" -- "$tvparse" ofx "$samples/extrato_1252.ofx" /dev/full
check help 0 '^usage: tvparse ofx\|qif INPUT OUTPUT' -- "$tvparse" --help
check version 0 '^tvparse [0-9]+\.[0-9]+\.[0-9]+$' -- "$tvparse" --version
check usage 1 '^usage:' -- "$tvparse" ofx only-one-path
[ -e "$work/e.xml" ] && { echo "FAIL missing-input created its output"; failures=$((failures+1)); }
# A regular file that delivers fewer bytes than its size is refused, as the
# DLL refuses it: the attribute files of sysfs report 4096 bytes and read a few.
short=/sys/devices/system/cpu/online
if [ -r "$short" ] && [ "$(stat -c %s "$short")" -gt "$(wc -c <"$short")" ]; then
  check short-read 1 "^tvparse: cannot read '$short': it delivered fewer bytes than its size$" -- \
    "$tvparse" qif "$short" "$work/f.xml"
  [ -e "$work/f.xml" ] && { echo "FAIL short-read created its output"; failures=$((failures+1)); }
else
  echo "short-read not checked: no file here reads shorter than its size"
fi
# standard input and output
"$tvparse" ofx - - <"$samples/extrato_1252.ofx" >"$work/stdout.xml" 2>/dev/null
cmp -s "$work/stdout.xml" "$work/a.xml" || { echo "FAIL stdin to stdout differs from file to file"; failures=$((failures+1)); }
# the same file as input and output is converted in place
cp "$samples/extrato_divisoes.qif" "$work/inplace"
"$tvparse" qif "$work/inplace" "$work/inplace" 2>/dev/null
cmp -s "$work/inplace" "$work/b.xml" || { echo "FAIL in-place conversion differs"; failures=$((failures+1)); }
# a failure leaves what was converted before it, buffered or not
printf '!Type:Bank\r\nD1\r\nT2\r\nx\r\n^\r\n' >"$work/broken.qif"
"$tvparse" qif "$work/broken.qif" "$work/broken.xml" 2>/dev/null
printf '<?xml version="1.0" encoding="windows-1252"?>\r\n<QIF>\r\n<header>Type:Bank</header>\r\n<entry>\r\n<D>1</D>\r\n<T>2</T>\r\n' >"$work/expected"
cmp -s "$work/broken.xml" "$work/expected" || { echo "FAIL output after a failure is not what was converted"; failures=$((failures+1)); }
echo "tvparse command: $failures failures"
[ "$failures" = 0 ]
