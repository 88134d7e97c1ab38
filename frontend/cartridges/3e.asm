; 3E: eight banks of 2 KiB, the last always in the window's second half;
; in the first half the bank that a write to $3F carries, or the RAM bank
; (1 KiB of 32, read at $1000, written at $1400) that a write to $3E
; carries, modulo 32. A bank number past the ROM's in a write to $3F is
; the RAM bank that many past it: 8 + r is RAM bank r. The TIA is written
; at its mirror $40-$7F.
;
; Each bank begins with a routine that plays b + 1, in relative branches
; only, so that the last bank plays it from either half. The driver calls
; the power-on bank (bank 0: 1), then, round after round, selects each ROM
; bank in turn and calls it, by STA, STX and STY at $3F and at its mirrors.
; After each of the first four banks it selects a RAM bank (0, 1, 16, 31)
; and writes two levels into its first and last cells ((9, 2), (10, 3),
; (11, 4), (12, 5)); after the last ROM bank it selects the four again (bank
; 0 as 32, bank 1 as 33, bank 16 by a write of 24 to $3F) and plays their
; cells as read back: each of the 32 RAM banks keeps its own while ROM
; banks come and go. Reads of $3E and $3F select nothing.
        include "cartridge.inc"

BANKS   = 8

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
        ROM_BANK 4
        ROM_BANK 5
        ROM_BANK 6
        ROM_BANK 7

; RAM bank {1} gets levels {2} and {3} in its first and last cells, through
; the write port at mirror {4}.
        MAC FILL
        lda #{1}
        sta $3E
        lda #{2}
        sta $1400 | [[[{4}] & 7] << 13]
        lda #{3}
        sta $17FF | [[[{4} + 1] & 7] << 13]
        ENDM

Start   CLEAN_START
        jsr $F000               ; the power-on bank
Round   lda #0
        sta $3F
        jsr $F000
        FILL 0, 9, 2, 7
        ldx #1
        stx $3F
        jsr $F000
        FILL 1, 10, 3, 0
        ldy #2
        sty $3F
        jsr $F000
        FILL 16, 11, 4, 2
        lda #3
        sta $203F
        jsr $F000
        FILL 31, 12, 5, 5
        ldx #4
        stx $E03F
        bit $3E
        jsr $F000
        lda #5
        sta.w $003F
        jsr $F000
        lda #6
        sta $3F
        bit $3F
        jsr $F000
        ldy #7
        sty $3F
        jsr $F000
        lda #32
        sta $3E
        TONE_FROM $1000
        TONE_FROM $13FF
        ldx #33
        stx $3E
        TONE_FROM $7000
        TONE_FROM $93FF
        ldy #8 + 16
        sty $203F
        bit $3E
        TONE_FROM $F000
        TONE_FROM $F3FF
        lda #31
        sta.w $003E
        TONE_FROM $3000
        TONE_FROM $33FF
        jmp Round

        org $3FFC
        rorg $FFFC
        VECTORS Start
