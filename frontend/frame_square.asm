; A square wave whose period is exactly one television frame: AUDV0 holds 0
; for 131 scan lines, then 15 for 131, and so on; 262 lines = 19,912 cycles =
; 1/60 s of console time. The store that sets each line's level ends at
; offset 6 of the line, so the first line at 15, line 132, starts to sound at
; elapsed cycle 76 x 132 + 6, and every later rising edge 19,912 cycles on.
        processor 6502
        include "tia.inc"
Level = RAM
        org $F000
Start   lda #0
        sta Level
        ldx #131
Line    sta WSYNC       ; 3, then to the line's start
        lda Level       ; 3
        sta AUDV0       ; 3
        dex             ; 2
        bne Line        ; 3 taken
        lda Level       ; 3: the last line of a half-period flips the level
        eor #15         ; 2
        sta Level       ; 3
        ldx #131        ; 2
        jmp Line        ; 3, still within the line
        org $FFFC
        .word Start
        .word Start
