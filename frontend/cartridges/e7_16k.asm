; E7 in 16 KiB: 8 banks of 2 KiB.
BANKS   = 8
        include "e7.inc"
