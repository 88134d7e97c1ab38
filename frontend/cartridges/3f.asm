; 3F: four banks of 2 KiB, the last always in the window's second half,
; any of them in its first half: the bank that a write to $00-$3F carries,
; modulo the banks. The TIA is written at its mirror $40-$7F.
;
; Each bank begins with a routine that plays b + 1, in relative branches
; only, so that the last bank plays it from either half. The driver calls
; the power-on bank (bank 0: 1), then, round after round, selects each bank
; twice in turn and calls it: by STA, STX and STY at $3F and at its mirrors
; $003F (absolute), $203F and $E03F, and at $3D, each with another multiple
; of 4 added to the bank. A read of $3F between the switch and the call
; selects nothing.
        include "cartridge.inc"

BANKS   = 4

        MAC ROM_BANK            ; {1}: the bank
        org {1} * $800
        IF {1} == BANKS - 1
        rorg $F800
        ELSE
        rorg $F000
        ENDIF
        TONE {1} + 1
        rts
        ENDM

        ROM_BANK 0
        ROM_BANK 1
        ROM_BANK 2
        ROM_BANK 3

Start   CLEAN_START
        jsr $F000               ; the power-on bank
Round   lda #0
        sta $3F
        jsr $F000
        ldx #1 + 4
        stx $3F
        jsr $F000
        ldy #2 + 8
        sty $3F
        bit $3F
        jsr $F000
        lda #3 + 12
        sta $203F
        jsr $F000
        lda #0 + 16
        sta $3D
        jsr $F000
        ldx #1 + 20
        stx $E03F
        jsr $F000
        lda #2 + 24
        sta.w $003F
        bit $203F
        jsr $F000
        lda #3 + 28
        sta $3F
        jsr $F000
        jmp Round

        org $1FFC
        rorg $FFFC
        VECTORS Start
