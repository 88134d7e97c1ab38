; The frames of an NTSC set: 262 lines.
LINES   = 262
REFUSED = 0
HALT    = 0
        include "tv_frames.inc"
