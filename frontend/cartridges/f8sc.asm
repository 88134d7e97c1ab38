; F8SC: 2 banks of 4 KiB and the Superchip's 128 bytes, whose write port
; bank 0 also reads.
BANKS   = 2
HOTSPOT = $1FF8
RAMSIZE = 128
RWP     = 1
        include "whole_banks.inc"
