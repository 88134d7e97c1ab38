; A song of 96 steps of 10 frames (960 frames, 16 s) on channel 0, and a
; frame counter that wraps at 256 frames, which drives channel 1: its noise
; pitch is the count's low four bits, its volume the high four. The program's
; state first comes round again after lcm(960, 256) = 3,840 frames (64 s):
; from the second frame's boundary (elapsed cycle 19,912 + 8), whose TIA
; registers hold the first frame's writes, as the 3,841st's hold the
; 3,840th's. (The first frame's boundary has them all 0.)
        processor 6502
        include "tia.inc"

Steps         = 96
FramesPerStep = 10

        seg.u Variables
        org RAM
Count     ds 1          ; frames, wrapping at 256
Step      ds 1          ; 0..Steps-1
StepFrame ds 1          ; 0..FramesPerStep-1

        seg Code
        org $F000
        include "loop_frame.inc"

; The song: this frame's note and volume, then on to the next frame.
Line4   inc Count
        ldx Step
        lda Song,x
        sta AUDF0
        lda #4
        sta AUDC0
        ldy StepFrame
        lda Envelope,y
        sta AUDV0
        iny
        cpy #FramesPerStep
        bne .same
        ldy #0
        inx
        cpx #Steps
        bne .next
        ldx #0
.next   stx Step
.same   sty StepFrame
        rts

Line5   lda Count
        and #$0F
        sta AUDF1
        lda #8
        sta AUDC1
        lda Count
        lsr
        lsr
        lsr
        lsr
        sta AUDV1
        rts

Envelope .byte 12, 12, 11, 10, 9, 8, 7, 6, 0, 0
        align 256
Song
Note    set 0
        repeat Steps
        .byte (Note * 7 + 3) & 31
Note    set Note + 1
        repend

        org $FFFC
        .word Start
        .word Start
