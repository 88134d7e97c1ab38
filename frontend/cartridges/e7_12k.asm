; E7 in 12 KiB: 6 banks of 2 KiB.
BANKS   = 6
        include "e7.inc"
