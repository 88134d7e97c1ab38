; AND, ORA and EOR in all eight addressing modes, and BIT: N and Z from the
; result, every other flag of P unchanged; BIT sets N and V from bits 7 and
; 6 of the operand and Z from A AND operand, and leaves A alone.
; Runs on the flat bus: the image is all 64 KiB, loaded at 0.
        processor 6502
        include "check.inc"

KEEP    = FC|FI|FD|FV   ; the flags that AND, ORA and EOR leave alone

        org $0000, 0
Cell0   .byte $5A       ; reached by $FFFF,X with X = 1

        org $0030
OpZp    .byte $C3
ZpRow   .byte $0F, $F0, $55, $AA

        org $0040
PtrA    .word $2000     ; (PtrA-2,X) with X = 2
PtrB    .word $2010     ; (PtrB),Y with Y = 3

BitC0   .byte $C0
Bit01   .byte $01
Bit40   .byte $40

        org $0131
        .byte $00       ; where $A0,X with X = $91 would land without the page-0 wrap

        org $0800
Start   SELF_TEST

; ---------------------------------------------------------------- AND
        PRESET FN|KEEP, $F0
        and #$0F
        CHECK_A $00, FZ|KEEP, AndImm
        PRESET FZ, $FF
        and OpZp
        CHECK_A $C3, FN, AndZp
        ldx #1
        PRESET FN|FZ|KEEP, $3F
        and ZpRow,x
        CHECK_A $30, KEEP, AndZpX
        ldx #$91
        PRESET 0, $FF
        and $A0,x               ; $A0 + $91 = $31 in page 0
        CHECK_A $0F, 0, AndZpXWrap
        PRESET FN|FZ, $0F
        and OpAbs
        CHECK_A $0C, 0, AndAbs
        ldx #1
        PRESET FZ|KEEP, $81
        and AbsRow,x
        CHECK_A $80, FN|KEEP, AndAbsX
        ldx #1
        PRESET 0, $FF
        and $FFFF,x             ; wraps to $0000
        CHECK_A $5A, 0, AndAbsXWrap
        ldy #2
        PRESET FN, $00
        and AbsRow,y
        CHECK_A $00, FZ, AndAbsY
        ldx #2
        PRESET FZ|KEEP, $F0
        and (PtrA-2,x)
        CHECK_A $90, FN|KEEP, AndIndX
        ldy #3
        PRESET FN, $96
        and (PtrB),y
        CHECK_A $00, FZ, AndIndY

; ---------------------------------------------------------------- ORA
        PRESET FN|KEEP, $00
        ora #$00
        CHECK_A $00, FZ|KEEP, OraImmZero
        PRESET FZ, $01
        ora #$80
        CHECK_A $81, FN, OraImm
        PRESET FZ|KEEP, $00
        ora OpZp
        CHECK_A $C3, FN|KEEP, OraZp
        ldx #0
        PRESET FN|FZ, $30
        ora ZpRow,x
        CHECK_A $3F, 0, OraZpX
        PRESET FN|FZ|KEEP, $40
        ora OpAbs
        CHECK_A $7C, KEEP, OraAbs
        ldx #3
        PRESET FN, $00
        ora AbsRow,x
        CHECK_A $00, FZ, OraAbsX
        ldy #1
        PRESET FZ|KEEP, $01
        ora AbsRow,y
        CHECK_A $81, FN|KEEP, OraAbsY
        ldx #2
        PRESET 0, $01
        ora (PtrA-2,x)
        CHECK_A $97, FN, OraIndX
        ldy #3
        PRESET FN|FZ|KEEP, $10
        ora (PtrB),y
        CHECK_A $79, KEEP, OraIndY

; ---------------------------------------------------------------- EOR
        PRESET FN|KEEP, $FF
        eor #$FF
        CHECK_A $00, FZ|KEEP, EorImmZero
        PRESET FZ, $0F
        eor #$F0
        CHECK_A $FF, FN, EorImm
        PRESET FN|KEEP, $C3
        eor OpZp
        CHECK_A $00, FZ|KEEP, EorZp
        ldx #3
        PRESET FZ, $FF
        eor ZpRow,x
        CHECK_A $55, 0, EorZpX
        PRESET FZ|KEEP, $C3
        eor OpAbs
        CHECK_A $FF, FN|KEEP, EorAbs
        ldx #2
        PRESET 0, $0F
        eor AbsRow,x
        CHECK_A $F0, FN, EorAbsX
        ldy #0
        PRESET FN|KEEP, $01
        eor AbsRow,y
        CHECK_A $00, FZ|KEEP, EorAbsY
        ldx #2
        PRESET FZ, $69
        eor (PtrA-2,x)
        CHECK_A $FF, FN, EorIndX
        ldy #3
        PRESET FN|FZ|KEEP, $29
        eor (PtrB),y
        CHECK_A $40, KEEP, EorIndY

; ---------------------------------------------------------------- BIT
; Z from A AND operand; N and V copied from the operand; C, I, D and A kept.
        PRESET FC|FI|FD, $00
        bit BitC0
        CHECK_A $00, FN|FV|FZ|FC|FI|FD, BitZpAllFromOperand
        PRESET FN|FV|FZ|FC, $01
        bit Bit01
        CHECK_A $01, FC, BitZpClears
        PRESET FZ, $FF
        bit Bit40
        CHECK_A $FF, FV, BitZpOverflowOnly
        PRESET FV|FD, $3C
        bit Bit80Abs
        CHECK_A $3C, FN|FZ|FD, BitAbsNegativeZero
        PRESET FN|FZ|FI, $C3
        bit BitC3Abs
        CHECK_A $C3, FN|FV|FI, BitAbsMatch

Success jmp Success

; ---------------------------------------------------------------- data
        org $1234
OpAbs   .byte $3C
Bit80Abs .byte $80
BitC3Abs .byte $C3

        org $1280
AbsRow  .byte $01, $80, $FF, $00

        org $2000
        .byte $96

        org $2013
        .byte $69

        org $FF00
Fail_UnexpectedBrk jmp Fail_UnexpectedBrk
        VECTORS Start, Fail_UnexpectedBrk
