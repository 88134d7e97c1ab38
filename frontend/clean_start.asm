; A cartridge that begins as programs for the real console commonly do, and
; uses the undocumented opcodes that their macros emit: the opening of a
; clean start, whose LXA #0 clears A and X at once and whose loop pushes 0
; into every byte from $01FF down to $0100 (the TIA's registers and the RAM
; through the stack page), then one pure tone: AUDC0 = 4, AUDF0 = 15, AUDV0
; = 15, with each line's spare cycles slept away by NOP zp, as a SLEEP
; macro pads them. A run under -tia must play the tone with no message.
        processor 6502
        include "tia.inc"
        org $F000
Start   sei
        cld
        ldx #0
        txa
        tay
        lxa #0                  ; $AB $00
.clear  dex
        txs
        pha
        bne .clear              ; S = $FF, A = X = Y = 0
        lda #4
        sta AUDC0
        lda #15
        sta AUDF0
        sta AUDV0
Line    sta WSYNC
        nop $80                 ; $04 $80: three cycles, a read of RAM
        nop $80
        nop $80
        jmp Line

        org $FFFC
        .word Start
        .word Start
