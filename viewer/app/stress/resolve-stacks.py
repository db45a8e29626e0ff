#!/usr/bin/env python3
"""Names the viewer's frames in a winedbg backtrace.

winedbg prints frames of the viewer as "in qorfilelist (+0xOFFSET)" since it
reads no symbols of a MinGW program; this adds the nearest function symbol of
the program file to each such line, from the file's own symbol table.

    resolve-stacks.py build/win32/viewer/app/QorFileList.exe stall-1-winedbg.txt
"""
import bisect
import re
import subprocess
import sys


def tool(exe, name):
    fmt = subprocess.run(["objdump", "-f", exe], capture_output=True, text=True).stdout
    prefix = "i686-w64-mingw32-" if "pei-i386" in fmt else "x86_64-w64-mingw32-"
    return prefix + name


def main():
    exe, stacks = sys.argv[1], sys.argv[2]
    header = subprocess.run([tool(exe, "objdump"), "-p", exe], capture_output=True, text=True).stdout
    base = int(re.search(r"ImageBase\s+([0-9a-fA-F]+)", header).group(1), 16)
    symbols = []
    nm = subprocess.run([tool(exe, "nm"), "-C", "--defined-only", exe], capture_output=True, text=True).stdout
    for line in nm.splitlines():
        parts = line.split(" ", 2)
        if len(parts) == 3 and parts[1] in "tT":
            symbols.append((int(parts[0], 16), parts[2]))
    symbols.sort()
    addresses = [a for a, _ in symbols]
    frame = re.compile(r"in qorfilelist \(\+0x([0-9a-fA-F]+)\)")
    with open(stacks, encoding="utf-8", errors="replace") as f:
        for line in f:
            line = line.rstrip("\n")
            m = frame.search(line)
            if m:
                address = base + int(m.group(1), 16)
                i = bisect.bisect_right(addresses, address) - 1
                if i >= 0:
                    line += "  = %s+0x%x" % (symbols[i][1], address - symbols[i][0])
            print(line)


if __name__ == "__main__":
    main()
