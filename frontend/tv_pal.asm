; The frames of a PAL set: 312 lines.
LINES   = 312
REFUSED = 0
HALT    = 0
        include "tv_frames.inc"
