; What the left joystick's button and the reset switch play, for the tests
; of "-press": a pure tone on channel 0 (AUDC0 = 4) while one of them is
; held, silence while neither is, and channel 1, a DAC (AUDC1 = 0), at a
; level that says which:
;   fire held         AUDF0 = 9  (a period of 10 lines, 760 cycles)  AUDV1 = 15
;   reset held        AUDF0 = 19 (20 lines, 1,520 cycles)            AUDV1 = 8
;   neither           AUDV0 = 0                                       AUDV1 = 0
; The button wins where both are held. The loop looks at the inputs every
; 24 cycles, and writes AUDF0 only where the tone changes, so that a
; held tone runs on undisturbed.
        processor 6502
        include "tia.inc"
        include "riot.inc"

INPT4   = $0C
Tone    = $80                   ; the AUDF0 last written; 0: none yet

        org $F000
Start   sei
        cld
        ldx #$FF
        txs
        lda #4
        sta AUDC0
        lda #0
        sta AUDC1
        sta Tone
Loop    bit INPT4               ; bit 7 low: the button is pressed
        bpl Fire
        lda SWCHB
        lsr                     ; bit 0 low: reset is pressed
        bcc Reset
        lda #0
        sta AUDV0
        sta AUDV1
        jmp Loop
Fire    ldx #9
        ldy #15
        bne Play
Reset   ldx #19
        ldy #8
Play    cpx Tone
        beq Heard
        stx AUDF0
        stx Tone
Heard   lda #15
        sta AUDV0
        sty AUDV1
        jmp Loop

        org $FFFC
        .word Start
        .word Start
