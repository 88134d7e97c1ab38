; EF: 16 banks of 4 KiB, its tag at the top.
BANKS   = 16
HOTSPOT = $1FE0
RAMSIZE = 0
TAGGED  = 1
TAG     = "EFEF"
        include "whole_banks.inc"
