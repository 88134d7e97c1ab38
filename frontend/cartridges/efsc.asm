; EFSC: 16 banks of 4 KiB and the Superchip's 128 bytes, its tag at the top.
BANKS   = 16
HOTSPOT = $1FE0
RAMSIZE = 128
TAGGED  = 1
TAG     = "EFSC"
        include "whole_banks.inc"
