#!/usr/bin/env bash
# Checks the built Pelno.exe as a file: a 32-bit GUI program with the wide
# entry, importing only allowed functions of system DLLs, with ASLR (dynamic
# base and relocations), DEP and no SEH handlers, claiming Windows XP as the
# oldest system it runs on, no section both writable and executable, and a
# clock that runs past 2038.
#
#   executable_test.sh OBJDUMP Pelno.exe imports.allow
set -uo pipefail
objdump=$1 exe=$2 allow=$3
source "$(dirname "$0")/checks.sh"

headers=$("$objdump" -p "$exe") || { echo "cannot read $exe"; exit 1; }

grep -q 'file format pei-i386' <<<"$headers" && pass "PE32, i386" || fail "not a PE32 i386 image"
grep -qE '^Magic\s+010b' <<<"$headers" && pass "PE32 optional header" || fail "optional header is not PE32"
grep -qE '^Subsystem\s+00000002' <<<"$headers" && pass "GUI subsystem" || fail "not the GUI subsystem"

dll_chars=$(awk '/^DllCharacteristics/ {print $2}' <<<"$headers")
(( 16#$dll_chars & 0x40 )) && pass "dynamic base (ASLR)" || fail "no DYNAMIC_BASE"
(( 16#$dll_chars & 0x100 )) && pass "NX compatible (DEP)" || fail "no NX_COMPAT"
"$objdump" -h "$exe" | grep -E '^\s+[0-9]+ \.reloc ' >/dev/null && pass "relocation table" || fail "no .reloc section"
# It installs no structured exception handlers, and says so: no handler can
# be planted in it either.
(( 16#$dll_chars & 0x400 )) && pass "no SEH handlers (NO_SEH)" || fail "no NO_SEH in DllCharacteristics $dll_chars"
# The oldest Windows it claims to run on is the oldest whose DLLs export all
# that it imports: Windows XP, 5.1 (never 4.0, Windows 95 and NT 4.0, which
# lack its Unicode USER32 calls and msvcrt's _time64).
for field in "OS OSystem" "subsystem Subsystem"; do
    read -r name key <<<"$field"
    version=$(awk -v major="Major${key}Version" -v minor="Minor${key}Version" \
                  '$1 == major {a = $2} $1 == minor {b = $2} END {print a "." b}' <<<"$headers")
    [ "$version" = 5.1 ] && pass "$name version 5.1 (Windows XP)" || fail "$name version is '$version', not 5.1 (Windows XP)"
done

# Section flags: objdump -h prints CODE/DATA/READONLY; a section that is both
# writable (no READONLY) and CODE would be writable and executable.
wx=$("$objdump" -h "$exe" | awk '/^ +[0-9]+ /{name=$2; getline; if ($0 ~ /CODE/ && $0 !~ /READONLY/) print name}')
[ -z "$wx" ] && pass "no writable and executable section" || fail "writable code sections: $wx"

grep -q '__wgetmainargs' <<<"$headers" && pass "wide-character start-up" || fail "not the wide start-up"

# Imports: every DLL a system DLL, every function on the allow-list.
imports=$(awk '/DLL Name:/ {dll=$3; next} /^\s*$/ {dll=""} dll && /^\t[0-9a-f]+\t +[0-9]+ +[^ ]+$/ {print dll, $3}' <<<"$headers" | sort -u)
allowed=$(sed -e 's/#.*//' -e '/^\s*$/d' "$allow" | awk '{print $1, $2}' | sort -u)
dlls=$(awk '{print $1}' <<<"$imports" | sort -u | tr '\n' ' ')
[ "$dlls" = "KERNEL32.dll USER32.dll msvcrt.dll " ] && pass "imports only from: $dlls" || fail "imported DLLs: $dlls"
# The allow-list itself may hold no file, registry, network, process or
# environment API of the program's own. Names are matched whole and with
# their case (a prefix may end in the A/W/Ex forms), so an ordinary call
# such as SendMessageW is no network API.
denied_api() { # FUNCTION: whether it is one of those
    [[ $1 =~ ^(CreateFile|ReadFile|WriteFile|DeleteFile|FindFirstFile|CopyFile|MoveFile)(A|W|Ex|ExA|ExW|2)?$ ]] ||
    [[ $1 =~ ^_?w?(fopen|open|creat|getenv|putenv|system|popen|spawn[a-z]*|exec[a-z]*)(_s)?$ ]] ||
    [[ $1 =~ ^Reg(Open|Create|Set|Query|Get|Delete|Enum)[A-Za-z]*$ ]] ||
    [[ $1 =~ ^(WSA[A-Za-z]*|socket|connect|bind|listen|accept|send|sendto|recv|recvfrom|gethostbyname|getaddrinfo|GetAddrInfoW)$ ]] ||
    [[ $1 =~ ^(Internet|WinHttp|URLDownload)[A-Za-z]*$ ]] ||
    [[ $1 =~ ^(CreateProcess|ShellExecute|OpenProcess|GetEnvironment|SetEnvironment|GetPrivateProfile|WritePrivateProfile|SHGet)[A-Za-z]*$ ]] ||
    [[ $1 =~ ^WinExec$ ]]
}
# The rule itself, on names it must and must not take.
rule_wrong=
for name in CreateFileW ReadFile _wfopen fopen _wgetenv RegOpenKeyExW WSAStartup send recv connect socket \
            InternetOpenW CreateProcessW ShellExecuteW WinExec GetEnvironmentVariableW; do
    denied_api "$name" || rule_wrong+=" $name(not denied)"
done
for name in SendMessageW SendDlgItemMessageW PostMessageW DispatchMessageW GetDlgItem ExitProcess \
            _time64 wcsncpy_s ReleaseCapture; do
    denied_api "$name" && rule_wrong+=" $name(denied)"
done
[ -z "$rule_wrong" ] && pass "the API rule takes file, registry, network and process calls, and no others" \
    || fail "the API rule is wrong for:$rule_wrong"
denied=$(while read -r dll function; do
             [ -n "$function" ] && denied_api "$function" && echo "$dll $function"
         done <<<"$allowed")
[ -z "$denied" ] && pass "allow-list holds no file, registry, network or process API" || fail "allow-list holds: ${denied//$'\n'/ }"

# The dice are seeded from a clock that runs past 2038: a 64-bit one, and
# none of the runtime's 32-bit ones.
clock32=$(grep -E -x 'msvcrt.dll (time|_time32|_ftime|_ftime32|_ftime_s|_ftime32_s)' <<<"$imports" || true)
[ -z "$clock32" ] && pass "no 32-bit clock imported" || fail "32-bit clock imported: ${clock32//$'\n'/ }"
grep -q -E -x 'msvcrt.dll _time64|KERNEL32.dll GetSystemTimeAsFileTime' <<<"$imports" \
    && pass "a 64-bit clock is imported" || fail "no 64-bit clock imported"

extra=$(comm -23 <(echo "$imports") <(echo "$allowed"))
[ -z "$extra" ] && pass "all $(wc -l <<<"$imports") imported functions are allowed" || fail "not allowed: ${extra//$'\n'/ }"

finish
