; F6SC: 4 banks of 4 KiB and the Superchip's 128 bytes.
BANKS   = 4
HOTSPOT = $1FF6
RAMSIZE = 128
        include "whole_banks.inc"
