#!/usr/bin/env bash
# Checks a Windows module's tables: it must export exactly plugMain and
# SetLogCallback, and import only DLLs that every Windows has (so a VJ copies
# one file and nothing else). Prints both tables; exits 1 on anything else.
# With --program the file is one of the tools shipped beside the module
# (ffglvalidate.exe, ffglrender.exe): its exports do not matter, its imports
# are held to the same list.
#
#   bash scripts/check-windows-dll.sh build-windows/NuvBrindlecast.dll
#   bash scripts/check-windows-dll.sh --program build-windows/tools/render/ffglrender.exe
set -euo pipefail
program=0
if [ "${1:-}" = --program ]; then
  program=1
  shift
fi
dll=${1:?usage: check-windows-dll.sh [--program] FILE}
objdump=x86_64-w64-mingw32-objdump

table=$("$objdump" -p "$dll")
exports=$(printf '%s\n' "$table" | sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' |
  sed -n 's/^[[:space:]]*\[ *[0-9]*\] //p' | sort)
imports=$(printf '%s\n' "$table" | sed -n 's/^[[:space:]]*DLL Name: //p' | sort -f)

echo "check-windows-dll: $dll"
[ "$program" = 0 ] && echo "  exports: $(echo $exports)"
echo "  imports: $(echo $imports)"

status=0
if [ "$program" = 0 ] && [ "$exports" != "$(printf 'SetLogCallback\nplugMain')" ]; then
  echo "check-windows-dll: the exports must be exactly plugMain and SetLogCallback" >&2
  status=1
fi
while read -r name; do
  [ -z "$name" ] && continue
  case "${name,,}" in
    kernel32.dll | user32.dll | gdi32.dll | opengl32.dll | advapi32.dll | msvcrt.dll) ;;
    api-ms-win-crt-*.dll) ;;
    *)
      echo "check-windows-dll: imports $name, which not every Windows has" >&2
      status=1
      ;;
  esac
done <<<"$imports"
[ "$status" = 0 ] && echo "check-windows-dll: ok"
exit "$status"
