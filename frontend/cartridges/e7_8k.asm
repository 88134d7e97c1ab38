; E7 in 8 KiB: 4 banks of 2 KiB.
BANKS   = 4
        include "e7.inc"
