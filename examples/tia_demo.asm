; quavox demo for the real console ("-tia"): a tune of four bars on the
; TIA's own generators. Channel 0 plays the melody as a pure tone (AUDC 12:
; 5240 / (AUDF + 1) Hz); channel 1 takes turns, step by step, between a bass
; note (AUDC 12 too) and a drum (AUDC 8, the 9-bit white noise).
;
; Time is the console's: every frame is 262 lines, VSYNC for 3, then the
; vertical blank, the picture and the overscan each measured by TIM64T and
; waited out a line at a time (one INTIM read after each WSYNC). The song
; moves on once a frame, in the vertical blank: a step is an eighth note of
; 8 frames (225 eighths a minute), the tune 32 steps, 4.27 s, and it loops.
;
; Pitch: the divider gives only 5240 / n Hz (n = AUDF + 1), so the notes are
; the nearest the TIA has. F and C are close (F3 and F4 +0.5 cents, C4 and
; C5 +2.5), the others are flat: E3 and E4 -11.2, A3 and A4 -13.2, D4 -15.1,
; G3 -17.1 cents from equal temperament at A4 = 440 Hz.
        processor 6502
        include "tia.inc"
        include "riot.inc"

FramesPerStep = 8
Steps         = 32      ; a power of two: the step index wraps by AND
Rest          = $FF     ; a melody step without a note
DrumPitch     = 4       ; AUDF of the drum's noise

; AUDF of each note on AUDC 12
E3 = 31
F3 = 29
G3 = 26
A3 = 23
C4 = 19
D4 = 17
E4 = 15
F4 = 14
A4 = 11
C5 = 9

        seg.u Variables
        org RAM
StepIndex ds 1          ; 0..Steps-1
StepFrame ds 1          ; 0..FramesPerStep-1

        seg Code
        org $F000
Start   sei
        cld
        ldx #$FF
        txs
        lda #0
        ldx #$7F
.clear  sta RAM,x
        dex
        bpl .clear
        lda #12
        sta AUDC0

; One frame. It starts at the line on which the overscan's timer ran out.
Frame   lda #2
        sta VSYNC
        sta WSYNC
        sta WSYNC
        sta WSYNC
        lda #0
        sta VSYNC
        lda #44
        sta TIM64T              ; the vertical blank: 37 lines
        jsr Music
        jsr WaitForTimer
        lda #228
        sta TIM64T              ; the picture: 192 lines, nothing to draw
        jsr WaitForTimer
        lda #36
        sta TIM64T              ; the overscan: 30 lines
        jsr WaitForTimer
        jmp Frame

; Idles a line at a time until the timer has run out.
WaitForTimer
        sta WSYNC
        lda INTIM
        bne WaitForTimer
        rts

; Once a frame: the registers for this frame of the current step, then on
; to the next frame.
Music   ldy StepIndex
        ldx StepFrame
        lda Melody,y
        bmi .rest
        sta AUDF0
        lda MelodyEnvelope,x
        bpl .melody             ; always: volumes are below $80
.rest   lda #0
.melody sta AUDV0
        tya
        lsr
        tay                     ; Y: the bass note of an even step
        bcs .drum
        lda Bass,y
        sta AUDF1
        lda #12
        sta AUDC1
        lda BassEnvelope,x
        bpl .channel1           ; always
.drum   lda #DrumPitch
        sta AUDF1
        lda #8
        sta AUDC1
        lda DrumEnvelope,x
.channel1
        sta AUDV1
        inx
        cpx #FramesPerStep
        bne .sameStep
        ldx #0
        lda StepIndex
        clc
        adc #1
        and #Steps - 1
        sta StepIndex
.sameStep
        stx StepFrame
        rts

; The volume of each frame of a step: a note ends a little early, so that
; two equal notes are heard apart; the drum dies away.
MelodyEnvelope .byte 12, 12, 12, 12, 12, 12, 6, 0
BassEnvelope   .byte 10, 10, 10, 10, 10, 10, 10, 0
DrumEnvelope   .byte 15, 10, 6, 3, 0, 0, 0, 0

Melody  .byte C4, E4, F4, A4, C5, A4, F4, E4
        .byte D4, F4, A4, C5, A4, F4, D4, C4
        .byte E4, F4, A4, F4, E4, D4, C4, D4
        .byte E4, C4, A3, C4, F4, E4, C4, Rest
; One bass note for each even step, that is two to a half bar.
Bass    .byte F3, F3, A3, A3
        .byte G3, G3, F3, F3
        .byte A3, A3, G3, G3
        .byte F3, E3, F3, F3

        org $FFFC
        .word Start
        .word Start
