#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Checks that a Windows program imports only libraries that every Windows
# has (nothing of the compiler's run time, which is linked in), and prints
# its size and imports.
#
#   check_imports.sh OBJDUMP PROGRAM.exe
set -eu
objdump=$1
program=$2
imports=$("$objdump" -p "$program" | sed -n 's/^[[:space:]]*DLL Name: //p' | sort -f)
echo "$(basename "$program"): $(stat -c %s "$program") bytes; imports:" $imports
status=0
for dll in $imports; do
    case $(echo "$dll" | tr 'A-Z' 'a-z') in
    kernel32.dll | user32.dll | gdi32.dll | advapi32.dll | shell32.dll | ole32.dll | setupapi.dll | \
        comctl32.dll | comdlg32.dll | msvcrt.dll | cfgmgr32.dll | version.dll) ;;
    *)
        echo "not a library of Windows: $dll" >&2
        status=1
        ;;
    esac
done
exit $status
