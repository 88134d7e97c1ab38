; A frame of 262 lines as drivers for the real console time it: three lines
; of VSYNC, the vertical blank and the overscan each measured by TIM64T and
; waited out by polling INTIM, and a kernel of 192 lines counted by WSYNC.
; Each line's level is written to AUDV0 two cycles into the line, after a
; NOP, so that a line's level holds for exactly its four samples at the
; default rate (76 cycles, 19 a sample), the first of which is due two
; cycles before the write:
;   lines 0..2      3 (VSYNC)
;   lines 3..39     15 (vertical blank: TIM64T = 44)
;   lines 40..231   (232 - line) & 15 (the kernel)
;   lines 232..261  0 (overscan: TIM64T = 36)
; The frame starts on the line after the first WSYNC, line 1 of the run.
        processor 6502
        include "tia.inc"
        include "riot.inc"
        org $F000
Start   sei
        cld
        ldx #$FF
        txs
        ldx #3
        sta WSYNC
        nop
        stx AUDV0               ; line 0
Frame   lda #2
        sta VSYNC
        ldx #15
        sta WSYNC
        sta WSYNC
        sta WSYNC
        nop
        stx AUDV0               ; line 3
        lda #0
        sta VSYNC
        lda #44
        sta TIM64T              ; at cycle 16: 0 from 2753 cycles on, in line 36
WaitBlank
        lda INTIM
        bne WaitBlank
        ldy #192
Kernel  tya
        and #15
        tax
        sta WSYNC
        nop
        stx AUDV0               ; lines 40..231
        dey
        bne Kernel
        ldx #0
        sta WSYNC
        nop
        stx AUDV0               ; line 232
        lda #36
        sta TIM64T              ; at cycle 11: 0 from 2241 cycles on, in line 29
WaitOverscan
        lda INTIM
        bne WaitOverscan
        ldx #3
        sta WSYNC
        nop
        stx AUDV0               ; line 0 of the next frame
        jmp Frame

        org $FFFC
        .word Start
        .word Start
