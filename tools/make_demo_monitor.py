#!/usr/bin/env python3
"""Writes data/demo/Monit.bin: a stand-in for the monitor file with no monitor code in it.

Two halves of 256 little-endian words: the PIC half filled with the erased PIC word 0x3FFF,
the other half with 0xFFFF. The last word of each half is the parameter slot that Veldrix
overwrites before an upload (left erased here); the ten words before each slot carry the ASCII
marker VELDRIX-DEMO-MONITOR, by which Veldrix refuses to upload this file on a real line.
"""
import pathlib
import struct
import sys

MARKER = b"VELDRIX-DEMO-MONITOR"


def half(erased_word):
    words = bytearray(struct.pack("<H", erased_word) * 256)
    slot = 255 * 2
    words[slot - len(MARKER):slot] = MARKER
    return bytes(words)


def main():
    out = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else (
        pathlib.Path(__file__).resolve().parent.parent / "data" / "demo" / "Monit.bin")
    data = half(0x3FFF) + half(0xFFFF)
    assert len(data) == 1024
    out.write_bytes(data)


if __name__ == "__main__":
    main()
