; A DAC program (AUDC 0) that sounds the same on both machines: each line's
; two levels are written to AUDV0 and AUDV1 in the line's first cycles,
; before its first audio tick, and nothing in it depends on what the real
; console's processor does differently (no index crosses a page, no decimal
; mode, no stack, no RIOT, no mirror).
        processor 6502
        include "tia.inc"
        org $F000
Start   ldx #0
Line    lda Left,x              ; Left and Right start on pages:
        ldy Right,x             ; no index crosses one
        sta WSYNC
        nop
        sta AUDV0               ; at cycle 5
        sty AUDV1               ; at cycle 8; the first tick is in cycle 12
        inx
        jmp Line

        align 256
Left
        repeat 16
        .byte 0, 3, 6, 9, 12, 15, 14, 11, 8, 5, 2, 1, 4, 7, 10, 13
        repend
Right
        repeat 16
        .byte 15, 15, 0, 0, 7, 8, 7, 8, 1, 14, 2, 13, 3, 12, 4, 11
        repend

        org $FFFC
        .word Start
        .word Start
