; FA: 3 banks of 4 KiB and 256 bytes of RAM, written at $1000 and read at
; $1100.
BANKS   = 3
HOTSPOT = $1FF8
RAMSIZE = 256
        include "whole_banks.inc"
