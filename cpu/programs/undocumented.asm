; The NMOS chip's undocumented instructions, run under --nmos, each group
; with values whose outcome shows the rule:
; - SLO, RLA, SRE, RRA, DCP and ISC: a read-modify-write of memory (ASL,
;   ROL, LSR, ROR, DEC, INC), whose result then goes into ORA, AND, EOR,
;   ADC, CMP or SBC with A; RRA and ISC in decimal mode too.
; - SAX stores A AND X and leaves the flags; LAX loads A and X at once.
; - ANC, ALR, ARR, SBX, ANE, LXA, SBC $EB with an immediate operand; ARR in
;   decimal mode adjusts each digit of its own.
; - LAS: A, X and S all become the byte AND S.
; - NOPs of one, two and three bytes, of every addressing mode: their
;   operand bytes are INX ($E8), so a NOP of the wrong length counts in X.
; - SHA, SHX, SHY and TAS store the register AND the base's high byte plus
;   one; where the index crosses a page that byte is also the high byte of
;   the address it goes to.
; Runs on the flat bus: the image is all 64 KiB, loaded at 0. Bytes the
; program does not place are 0, so a stray jump runs into BRK, whose
; handler is a trap of its own.
        processor 6502
        include "check.inc"

        org $0000, 0
        .byte $00

        org $0040
PtrCross .word $12F0    ; with Y = $20: into page $13
PtrNear .word $1210
PtrWrap .word $1240     ; (PtrWrap - 2,x) with X = 2

        org $0080
Cells   ds 16           ; read-modify-write targets
Saved   .byte 0         ; A after an instruction, stored without a flag change

; ---------------------------------------------------------------- data, below the program
        org $1230
        .byte $00
        org $1234
        .byte $00
        org $1244
        .byte $5A
        org $1310
        .byte $C3

; ---------------------------------------------------------------- program
        org $2000
Start
        SELF_TEST

; ---------------------------------------------------------------- SLO
        lda #$81
        sta Cells
        PRESET 0, $10
        slo Cells               ; $81 << 1 = $02, C from bit 7; A = $10 | $02
        CHECK_A $12, FC, SloZeroPage
        CHECK_M Cells, $02, SloZeroPageStores
        lda #$40
        sta $1305
        ldx #$15
        PRESET FC, $01
        slo $12F0,x             ; $1305: $80, no C; A = $81
        CHECK_A $81, FN, SloAbsoluteXAcrossAPage
        CHECK_M $1305, $80, SloAbsoluteXStores

; ---------------------------------------------------------------- RLA
        lda #$C0
        sta Cells+1
        PRESET FC, $FF
        rla Cells+1             ; ROL: $81, C from bit 7; A = $FF & $81
        CHECK_A $81, FN|FC, RlaZeroPage
        CHECK_M Cells+1, $81, RlaZeroPageStores
        PRESET 0, $0F
        ldy #$20
        rla (PtrNear),y         ; $1230: $00, rotated without C still $00: Z
        CHECK_A $00, FZ, RlaIndirectY

; ---------------------------------------------------------------- SRE
        lda #$03
        sta Cells+3
        PRESET 0, $FF
        sre Cells+3             ; LSR: $01, C; A = $FF ^ $01
        CHECK_A $FE, FN|FC, SreZeroPage
        CHECK_M Cells+3, $01, SreZeroPageStores

; ---------------------------------------------------------------- RRA
        lda #$02
        sta Cells+4
        PRESET FC, $10
        rra Cells+4             ; ROR with C: $81, C clear; A = $10 + $81 + 0
        CHECK_A $91, FN, RraZeroPage
        CHECK_M Cells+4, $81, RraZeroPageStores
        lda #$24
        sta Cells+5
        PRESET FD, $19
        rra Cells+5             ; ROR: $12, C clear; decimal 19 + 12 = 31
        CHECK_A $31, FD, RraDecimal
        cld

; ---------------------------------------------------------------- SAX
        lda #$F0
        ldx #$3C
        ldy #$02
        PRESET FN|FZ|FC, $F0
        sax Cells+6             ; $30, flags as they were
        CHECK_A $F0, FN|FZ|FC, SaxKeepsAAndFlags
        CHECK_M Cells+6, $30, SaxZeroPage
        lda #$F0
        sax Cells+5,y           ; zero page,Y: Cells+7
        CHECK_M Cells+7, $30, SaxZeroPageY
        lda #$F0
        sax $0300
        CHECK_M $0300, $30, SaxAbsolute
        ldx #$02
        lda #$F3
        sax (PtrWrap-2,x)       ; A & X = $02 at $1240
        CHECK_M $1240, $02, SaxIndirectX

; ---------------------------------------------------------------- LAX
; A is stored (no flag changes) before X and the flags are checked.
        lda #$80
        sta Cells+8
        PRESET FZ, $00
        lax Cells+8
        sta Saved
        CHECK_X $80, FN, LaxZeroPage
        CHECK_M Saved, $80, LaxZeroPageA
        ldy #$04
        PRESET FN, $FF
        lax Cells+4,y           ; zero page,Y: Cells+8, $80 again
        sta Saved
        CHECK_X $80, FN, LaxZeroPageY
        CHECK_M Saved, $80, LaxZeroPageYA
        PRESET FN, $FF
        lax $1234               ; $00: Z
        sta Saved
        CHECK_X $00, FZ, LaxAbsolute
        CHECK_M Saved, $00, LaxAbsoluteA
        ldy #$20
        PRESET 0, $00
        lax $1224,y             ; $1244: $5A
        sta Saved
        CHECK_X $5A, 0, LaxAbsoluteY
        CHECK_M Saved, $5A, LaxAbsoluteYA
        PRESET 0, $00
        lax $12F0,y             ; $1310: $C3, across a page
        sta Saved
        CHECK_X $C3, FN, LaxAbsoluteYAcrossAPage
        CHECK_M Saved, $C3, LaxAbsoluteYAcrossAPageA
        ldx #$02
        PRESET 0, $00
        lax (PtrWrap-2,x)       ; $1240: $02, stored by SAX above
        sta Saved
        CHECK_X $02, 0, LaxIndirectX
        CHECK_M Saved, $02, LaxIndirectXA
        ldy #$20
        PRESET 0, $00
        lax (PtrCross),y        ; $1310: $C3
        sta Saved
        CHECK_X $C3, FN, LaxIndirectY
        CHECK_M Saved, $C3, LaxIndirectYA

; ---------------------------------------------------------------- DCP, every mode
; Each cell holds $41: DEC makes it $40, and CMP with A = $40 sets Z and C.
; DCP_SET cell before the instruction, DCP_CHECK cell, NAME after it.
        MAC DCP_SET
        lda #$41
        sta {1}
        PRESET FN, $40
        ENDM
        MAC DCP_CHECK
        CHECK_A $40, FZ|FC, {2}
        CHECK_M {1}, $40, {2}Stores
        ENDM
        ldx #$04
        ldy #$20
        DCP_SET Cells+9
        dcp Cells+9
        DCP_CHECK Cells+9, DcpZeroPage
        DCP_SET Cells+10
        dcp Cells+6,x
        DCP_CHECK Cells+10, DcpZeroPageX
        DCP_SET $0301
        dcp $0301
        DCP_CHECK $0301, DcpAbsolute
        DCP_SET $0302
        dcp $02FE,x
        DCP_CHECK $0302, DcpAbsoluteXAcrossAPage
        DCP_SET $1311
        dcp $12F1,y
        DCP_CHECK $1311, DcpAbsoluteYAcrossAPage
        DCP_SET $1230
        dcp (PtrNear),y
        DCP_CHECK $1230, DcpIndirectY
        ldx #$02
        DCP_SET $1240
        dcp (PtrWrap-2,x)
        DCP_CHECK $1240, DcpIndirectX
        lda #$01
        sta Cells+11
        PRESET FZ|FC, $00
        dcp Cells+11            ; $00; A = $00 against $00: Z and C
        CHECK_A $00, FZ|FC, DcpToZero
        lda #$00
        sta Cells+11
        PRESET FZ|FC, $10
        dcp Cells+11            ; $FF; $10 < $FF: no C, $11 is positive
        CHECK_A $10, 0, DcpBelow

; ---------------------------------------------------------------- ISC
        lda #$0F
        sta Cells+12
        PRESET FC, $20
        isb Cells+12            ; INC: $10; A = $20 - $10
        CHECK_A $10, FC, IscZeroPage
        CHECK_M Cells+12, $10, IscZeroPageStores
        lda #$7F
        sta Cells+13
        PRESET FC, $00
        isb Cells+13            ; $80; $00 - $80 = $80: N and V, a borrow
        CHECK_A $80, FN|FV, IscOverflow
        lda #$18
        sta Cells+14
        PRESET FD|FC, $20
        isb Cells+14            ; $19; decimal 20 - 19 = 01
        CHECK_A $01, FD|FC, IscDecimal
        cld

; ---------------------------------------------------------------- ANC, ALR, ARR
        PRESET 0, $F0
        anc #$81                ; $0B: $80, C copied from N
        CHECK_A $80, FN|FC, AncSetsCarry
        PRESET FC, $7F
        .byte $2B, $F0          ; ANC #$F0, the other opcode: $70, C cleared
        CHECK_A $70, 0, Anc2bClearsCarry
        PRESET 0, $FF
        asr #$03                ; ALR: $03, then LSR: $01 and C
        CHECK_A $01, FC, Alr
        PRESET FC, $FF
        arr #$FF                ; ROR of $FF with C: $FF; C = bit 6, V = bit 6 ^ bit 5
        CHECK_A $FF, FN|FC, ArrCarryIn
        PRESET 0, $FF
        arr #$80                ; $40: C from bit 6, V from bits 6 and 5
        CHECK_A $40, FV|FC, ArrOverflow
        PRESET FV, $FF
        arr #$01                ; $00: Z, C and V clear
        CHECK_A $00, FZ, ArrZero

; Decimal ARR: $55 rotated is $2A; the low digit 5 (+1) is more than 5:
; $2A becomes $20; the high digit 5 (+1) too: + $60 and C. V: the rotate
; changed bit 6.
        PRESET FD, $FF
        arr #$55
        CHECK_A $80, FD|FV|FC, ArrDecimalAdjustsBothDigits
        PRESET FD|FC, $FF
        arr #$00                ; $80 from the carry; N from it, no adjustment
        CHECK_A $80, FD|FN, ArrDecimalCarryIn
        PRESET FD, $FF
        arr #$44                ; $22: no digit above 5, no adjustment
        CHECK_A $22, FD|FV, ArrDecimalNoAdjustment
        PRESET FD|FN, $FF
        arr #$0E                ; $07, its low digit adjusted: $0D
        CHECK_A $0D, FD, ArrDecimalLowDigit
        cld

; ---------------------------------------------------------------- SBX, SBC $EB
        ldx #$3C
        PRESET 0, $F0
        sbx #$10                ; ($F0 & $3C) - $10 = $20, no borrow in
        CHECK_X $20, FC, SbxIgnoresCarry
        ldx #$05
        PRESET FC, $FF
        sbx #$06                ; $05 - $06 = $FF: N, a borrow
        CHECK_X $FF, FN, SbxBorrows
        ldx #$0F
        PRESET FV, $8F
        sbx #$0F                ; $0F - $0F: Z and C, V left as it was
        CHECK_X $00, FZ|FC|FV, SbxKeepsV
        PRESET FC, $10
        .byte $EB, $01          ; SBC #$01
        CHECK_A $0F, FC, SbcEb
        PRESET FD, $10
        .byte $EB, $01          ; decimal, with a borrow: 10 - 1 - 1
        CHECK_A $08, FD|FC, SbcEbDecimal
        cld

; ---------------------------------------------------------------- ANE, LXA
; The idiom of a cartridge's first lines: X = 0, then LXA #0 clears A and X.
        ldx #$00
        txa
        tay
        PRESET 0, $FF
        ldx #$00
        lxa #$00
        sta Saved
        CHECK_X $00, FZ, LxaZero
        CHECK_M Saved, $00, LxaZeroA
        PRESET 0, $5A
        lxa #$0F                ; ($5A | $EE) & $0F
        sta Saved
        CHECK_X $0E, 0, LxaMagic
        CHECK_M Saved, $0E, LxaMagicA
        ldx #$C3
        PRESET 0, $5A
        ane #$FF                ; ($5A | $EE) & $C3 & $FF
        CHECK_A $C2, FN, Ane
        ldx #$C3
        PRESET 0, $11
        ane #$3F                ; ($11 | $EE) & $C3 & $3F
        CHECK_A $03, 0, AneImmediate

; ---------------------------------------------------------------- LAS
        ldx #$F3
        txs
        ldy #$04
        PRESET 0, $00
        las $1240,y             ; $1244: $5A & $F3
        sta Saved
        php
        pla
        cmp #FLAGS5B
        beq .lasFlags
Fail_LasFlags jmp Fail_LasFlags
.lasFlags
        CHECK_S $52, LasSetsS
        ldx #$FF
        txs
        CHECK_M Saved, $52, LasSetsA

; ---------------------------------------------------------------- NOPs
; A, X, Y and P as preset must come through all of them.
        ldx #$00
        ldy #$A5
        PRESET FN|FV|FC, $3C
        .byte $1A, $3A, $5A, $7A, $DA, $FA      ; one byte
        .byte $80, $E8, $82, $E8, $89, $E8      ; immediate
        .byte $C2, $E8, $E2, $E8
        .byte $04, $E8, $44, $E8, $64, $E8      ; zero page
        .byte $14, $E8, $34, $E8, $54, $E8      ; zero page,X
        .byte $74, $E8, $D4, $E8, $F4, $E8
        .byte $0C, $E8, $E8                     ; absolute
        .byte $1C, $E8, $E8, $3C, $E8, $E8      ; absolute,X
        .byte $5C, $E8, $E8, $7C, $E8, $E8
        .byte $DC, $E8, $E8, $FC, $E8, $E8
        php
        cpy #$A5
        bne Fail_NopY
        cmp #$3C
        bne Fail_NopA
        pla
        cmp #FLAGS5B|FN|FV|FC
        bne Fail_NopP
        CHECK_X $00, FZ|FC|FV, NopX     ; Z and C from the compare, V from the preset
        jmp NopsDone
Fail_NopY jmp Fail_NopY
Fail_NopA jmp Fail_NopA
Fail_NopP jmp Fail_NopP
NopsDone

; ---------------------------------------------------------------- SHA, SHX, SHY, TAS
; Within a page the byte goes where it is addressed; across one (from
; $12F0 with an index of $20) to the page the byte itself names, and
; nothing reaches $13xx.
        ldx #$20
        ldy #$FF
        shy $1210,x             ; $FF & $13 at $1230
        CHECK_M $1230, $13, ShyWithinAPage
        ldx #$20
        ldy #$05
        shy $12F0,x             ; $05 & $13 = $01 at $0110
        CHECK_M $0110, $01, ShyAcrossAPage
        CHECK_M $1310, $C3, ShyAcrossAPageMissesTheIndexedAddress
        ldx #$FF
        ldy #$20
        shx $1211,y             ; $FF & $13 at $1231
        CHECK_M $1231, $13, ShxWithinAPage
        ldx #$0E
        ldy #$20
        shx $12F0,y             ; $0E & $13 = $02 at $0210
        CHECK_M $0210, $02, ShxAcrossAPage
        lda #$3C
        ldx #$F5
        ldy #$20
        sha $1212,y             ; $3C & $F5 & $13 = $10 at $1232
        CHECK_M $1232, $10, ShaWithinAPage
        lda #$3C
        ldx #$F5
        sha $12F0,y             ; at $1010
        CHECK_M $1010, $10, ShaAcrossAPage
        lda #$FF
        ldx #$0B
        sha (PtrCross),y        ; $0B & $13 = $03 at $0310
        CHECK_M $0310, $03, ShaIndirectYAcrossAPage
        CHECK_M $1310, $C3, ShaMissesTheIndexedAddress
        lda #$FF
        ldx #$01
        sha (PtrNear),y         ; $01 & $13 at $1230
        CHECK_M $1230, $01, ShaIndirectYWithinAPage
        lda #$3C
        ldx #$F5
        ldy #$20
        shs $12E8,y             ; TAS: S = $34; $34 & $13 = $10 at $1008
        CHECK_S $34, TasSetsS
        ldx #$FF
        txs
        CHECK_M $1008, $10, TasAcrossAPage
        lda #$F0
        ldx #$7F
        ldy #$20
        shs $1213,y             ; S = $70; $70 & $13 = $10 at $1233
        CHECK_S $70, TasWithinAPageSetsS
        ldx #$FF
        txs
        CHECK_M $1233, $10, TasWithinAPage

Success jmp Success

BrkHandler
Fail_UnexpectedBrk jmp Fail_UnexpectedBrk

        VECTORS Start, BrkHandler
