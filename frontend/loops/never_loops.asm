; A program that never comes round to a state it had: a 24-bit frame counter
; (2^24 frames, more than 77 hours) that every frame's writes follow. In 30
; minutes of console time (108,000 frames) no frame's state equals another's,
; so the loop watch must find none.
        processor 6502
        include "tia.inc"

        seg.u Variables
        org RAM
Count   ds 3            ; low byte first

        seg Code
        org $F000
        include "loop_frame.inc"

Line4   inc Count
        bne .done
        inc Count + 1
        bne .done
        inc Count + 2
.done   rts

Line5   lda Count + 1
        sta AUDF0
        lda #4
        sta AUDC0
        lda Count
        sta AUDV0
        rts

        org $FFFC
        .word Start
        .word Start
