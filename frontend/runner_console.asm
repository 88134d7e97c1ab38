; Run by the runner tests on the console bus: three refused writes between
; accepted ones, so that their messages must appear in order between the
; trace lines, then a trap.
        processor 6502
        include "tia.inc"

        org $F800
Start   lda #$3C
        sta AUDV0           ; kept as $0C
        sta $0200           ; refused
        sta $0180           ; stack page: stored
        sta Start           ; into the ROM: refused
        ldx #$94
        sta $0200,x         ; $0294: refused
        sta WSYNC
Done    jmp Done

        org $FFFC
        .word Start
        .word Start
