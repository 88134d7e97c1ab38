; F4SC: 8 banks of 4 KiB and the Superchip's 128 bytes.
BANKS   = 8
HOTSPOT = $1FF4
RAMSIZE = 128
        include "whole_banks.inc"
