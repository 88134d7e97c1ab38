; Shifts, rotates, increments and decrements, on A and on memory in every
; addressing mode they have.
; - ASL and ROL move bit 7 into C, LSR and ROR bit 0; ROL brings the old C
;   in at bit 0, ROR at bit 7; N and Z from the result, V unchanged.
; - INC, DEC, INX, INY, DEX and DEY count modulo 256: N and Z from the
;   result, C and V unchanged.
; - The memory forms write their result back to the address they read,
;   with zero page,X staying in page 0 and absolute,X wrapping at $FFFF.
; Runs on the flat bus: the image is all 64 KiB, loaded at 0.
        processor 6502
        include "check.inc"

KEEP    = FI|FD         ; left alone by all of these
STAY    = FC|FV|FI|FD   ; left alone by the increments and decrements

        org $0000, 0
        .byte $00
Cell1   .byte $41       ; reached by $FFFF,X with X = 2

        org $0010
Cell10  .byte $7F       ; reached by $80,X with X = $90

        org $0050
Cells   .byte $C0, $01, $FF, $02, $01, $C0, $80, $03
        .byte $7F, $FF, $01, $00

        org $0110
        .byte $33       ; where $80,X with X = $90 would land without the page-0 wrap

        org $0800
Start   SELF_TEST

; ---------------------------------------------------------------- ASL
        PRESET FV|FZ, $81
        asl
        CHECK_A $02, FV|FC, AslAccCarry
        PRESET FC|KEEP, $40
        asl
        CHECK_A $80, FN|KEEP, AslAccNegative
        PRESET FN, $80
        asl
        CHECK_A $00, FZ|FC, AslAccZero
        PRESET FV, $00
        asl Cells               ; $C0
        CHECK_P FN|FV|FC, AslZpFlags
        CHECK_M Cells, $80, AslZp
        ldx #1
        PRESET FN|FZ|FC, $00
        asl Cells,x             ; $01
        CHECK_P 0, AslZpXFlags
        CHECK_M Cells+1, $02, AslZpX
        PRESET FC|FN|KEEP, $00
        asl AbsCells            ; $00
        CHECK_P FZ|KEEP, AslAbsFlags
        CHECK_M AbsCells, $00, AslAbs
        ldx #1
        PRESET 0, $00
        asl AbsCells,x          ; $FF
        CHECK_P FN|FC, AslAbsXFlags
        CHECK_M AbsCells+1, $FE, AslAbsX
        ldx #2
        PRESET 0, $00
        asl $FFFF,x             ; wraps to $0001
        CHECK_P FN, AslAbsXWrapFlags
        CHECK_M Cell1, $82, AslAbsXWrap

; ---------------------------------------------------------------- LSR
        PRESET FN|FV, $01
        lsr
        CHECK_A $00, FZ|FC|FV, LsrAccOne
        PRESET FN|FC|FZ, $80
        lsr                     ; N is always cleared
        CHECK_A $40, 0, LsrAccHigh
        ldx #0
        PRESET FN|KEEP, $00
        lsr Cells+2             ; $FF
        CHECK_P FC|KEEP, LsrZpFlags
        CHECK_M Cells+2, $7F, LsrZp
        ldx #3
        PRESET FC|FZ|FV, $00
        lsr Cells,x             ; $02
        CHECK_P FV, LsrZpXFlags
        CHECK_M Cells+3, $01, LsrZpX
        PRESET FN, $00
        lsr AbsCells+2          ; $81
        CHECK_P FC, LsrAbsFlags
        CHECK_M AbsCells+2, $40, LsrAbs
        ldx #3
        PRESET FC|FN, $00
        lsr AbsCells,x          ; $00
        CHECK_P FZ, LsrAbsXFlags
        CHECK_M AbsCells+3, $00, LsrAbsX

; ---------------------------------------------------------------- ROL
        PRESET FV, $80
        rol                     ; C = 0 comes in, bit 7 goes out
        CHECK_A $00, FZ|FC|FV, RolAccOut
        PRESET FC|FZ, $40
        rol                     ; C = 1 comes in at bit 0
        CHECK_A $81, FN, RolAccIn
        PRESET FC|KEEP, $00
        rol Cells+4             ; $01
        CHECK_P KEEP, RolZpFlags
        CHECK_M Cells+4, $03, RolZp
        ldx #5
        PRESET FZ, $00
        rol Cells,x             ; $C0
        CHECK_P FN|FC, RolZpXFlags
        CHECK_M Cells+5, $80, RolZpX
        PRESET FC|FV, $00
        rol AbsCells+4          ; $FF
        CHECK_P FN|FC|FV, RolAbsFlags
        CHECK_M AbsCells+4, $FF, RolAbs
        ldx #5
        PRESET FN, $00
        rol AbsCells,x          ; $00
        CHECK_P FZ, RolAbsXFlags
        CHECK_M AbsCells+5, $00, RolAbsX

; ---------------------------------------------------------------- ROR
        PRESET FC, $01
        ror                     ; C = 1 comes in at bit 7, bit 0 goes out
        CHECK_A $80, FN|FC, RorAccBoth
        PRESET FV|KEEP, $01
        ror
        CHECK_A $00, FZ|FC|FV|KEEP, RorAccZero
        PRESET FN|FZ|FC, $02
        ror
        CHECK_A $81, FN, RorAccCarryIn
        PRESET FC, $00
        ror Cells+6             ; $80
        CHECK_P FN, RorZpFlags
        CHECK_M Cells+6, $C0, RorZp
        ldx #7
        PRESET FN|FZ, $00
        ror Cells,x             ; $03
        CHECK_P FC, RorZpXFlags
        CHECK_M Cells+7, $01, RorZpX
        PRESET FC|FZ|FV, $00
        ror AbsCells+6          ; $00
        CHECK_P FN|FV, RorAbsFlags
        CHECK_M AbsCells+6, $80, RorAbs
        ldx #7
        PRESET FN, $00
        ror AbsCells,x          ; $FE
        CHECK_P 0, RorAbsXFlags
        CHECK_M AbsCells+7, $7F, RorAbsX

; ---------------------------------------------------------------- INC, DEC
        PRESET STAY, $00
        inc Cells+8             ; $7F
        CHECK_P FN|STAY, IncZpFlags
        CHECK_M Cells+8, $80, IncZp
        ldx #9
        PRESET FN, $00
        inc Cells,x             ; $FF
        CHECK_P FZ, IncZpXFlags
        CHECK_M Cells+9, $00, IncZpX
        ldx #$90
        PRESET 0, $00
        inc $80,x               ; $80 + $90 = $10 in page 0
        CHECK_P FN, IncZpXWrapFlags
        CHECK_M Cell10, $80, IncZpXWrap
        CHECK_M $0110, $33, IncZpXWrapNotAbove
        PRESET FN|FZ|FC, $00
        inc AbsCells+8          ; $00
        CHECK_P FC, IncAbsFlags
        CHECK_M AbsCells+8, $01, IncAbs
        ldx #9
        PRESET FZ|FV, $00
        inc AbsCells,x          ; $FE
        CHECK_P FN|FV, IncAbsXFlags
        CHECK_M AbsCells+9, $FF, IncAbsX
        ldx #$10
        inc $12F8,x             ; crosses into page $13
        CHECK_M $1308, $0B, IncAbsXCross

        PRESET FN|STAY, $00
        dec Cells+10            ; $01
        CHECK_P FZ|STAY, DecZpFlags
        CHECK_M Cells+10, $00, DecZp
        ldx #11
        PRESET FZ, $00
        dec Cells,x             ; $00
        CHECK_P FN, DecZpXFlags
        CHECK_M Cells+11, $FF, DecZpX
        PRESET FN|FC, $00
        dec AbsCells+10         ; $80
        CHECK_P FC, DecAbsFlags
        CHECK_M AbsCells+10, $7F, DecAbs
        ldx #11
        PRESET FV, $00
        dec AbsCells,x          ; $81
        CHECK_P FN|FV, DecAbsXFlags
        CHECK_M AbsCells+11, $80, DecAbsX
        ldx #2
        dec $FFFF,x             ; wraps to $0001
        CHECK_M Cell1, $81, DecAbsXWrap

; ---------------------------------------------------------------- INX, INY, DEX, DEY
        ldx #$FF
        PRESET FN|STAY, $00
        inx
        CHECK_X $00, FZ|STAY, InxWrap
        ldx #$7F
        PRESET FZ, $00
        inx
        CHECK_X $80, FN, InxNegative
        ldx #$05
        PRESET FN|FZ, $00
        inx
        CHECK_X $06, 0, InxPlain
        ldy #$FF
        PRESET FN, $00
        iny
        CHECK_Y $00, FZ, InyWrap
        ldy #$7F
        PRESET FZ|STAY, $00
        iny
        CHECK_Y $80, FN|STAY, InyNegative
        ldx #$00
        PRESET FZ|STAY, $00
        dex
        CHECK_X $FF, FN|STAY, DexWrap
        ldx #$01
        PRESET FN, $00
        dex
        CHECK_X $00, FZ, DexZero
        ldy #$00
        PRESET FZ, $00
        dey
        CHECK_Y $FF, FN, DeyWrap
        ldy #$01
        PRESET FN|STAY, $00
        dey
        CHECK_Y $00, FZ|STAY, DeyZero
        ldy #$81
        PRESET FN|FZ, $00
        dey
        CHECK_Y $80, FN, DeyNegative

Success jmp Success

; ---------------------------------------------------------------- data
        org $1200
AbsCells .byte $00, $FF, $81, $00, $FF, $00, $00, $FE
        .byte $00, $FE, $80, $81

        org $1308
        .byte $0A

        org $FF00
Fail_UnexpectedBrk jmp Fail_UnexpectedBrk
        VECTORS Start, Fail_UnexpectedBrk
