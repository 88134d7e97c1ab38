; Loads, stores and register transfers in every addressing mode, with the
; flags after each and the address wrap rules:
; - zero page,X and zero page,Y stay in page 0;
; - absolute,X and absolute,Y wrap from $FFFF to $0000;
; - (zp,X) forms its pointer address in page 0, but both indirect modes read
;   the pointer's high byte from the next address without wrapping in
;   page 0: a pointer at $FF takes its high byte from $0100, not $0000.
; Runs on the flat bus: the image is all 64 KiB, loaded at 0. Bytes the
; program does not place are 0, so a stray jump runs into BRK and ends at
; Fail_UnexpectedBrk.
        processor 6502
        include "check.inc"

; Flags that a load or a transfer must leave alone.
KEEP    = FC|FI|FD|FV

        org $0000, 0
Cell0   .byte $13       ; a pointer at $FF wrapped in page 0 would find its high byte here
Cell1   .byte $C1       ; reached by $FFFF,X and $FFFF,Y with an index of 2

        org $0010
Cell10  .byte $90       ; reached by $80,X with X = $90 and $F0,Y with Y = $20

        org $0030
ZpByte  .byte $81
ZpRow   .byte $00, $7F, $80, $01

        org $0040
Ptr2000 .word Row2000
Ptr2010 .word Row2010
PtrCross .word $20F0    ; plus Y = $20 crosses into page $21
PtrWrap .word $FFF0     ; plus Y = $20 wraps to $0010
StoreAt .word $0300     ; where the indirect stores go
        ; $4A..$5F: zero-page store targets
Store0  = $4A
Store1  = $4B
Store2  = $4C
Store3  = $4D
Store4  = $4E
Store5  = $4F
Store6  = $50
Store7  = $51

        org $00FF
PtrEdge .byte $00       ; low byte of a pointer at $FF ...
        .byte $22       ; ... and its high byte at $0100: the pointer is $2200

        org $0110
        .byte $6F       ; where $80,X with X = $90 would land without the page-0 wrap

        org $0140
        .word Row1300   ; where ($F0,X) with X = $50 would find its pointer without the wrap

        org $0800
Start   SELF_TEST

; ---------------------------------------------------------------- LDA
; N and Z from the loaded value; C, I, D and V unchanged.
        PRESET 0, $55
        lda #$00
        CHECK_A $00, FZ, LdaImmZero
        PRESET FN|FZ|KEEP, $55
        lda #$01
        CHECK_A $01, KEEP, LdaImmPlain
        PRESET 0, $55
        lda #$80
        CHECK_A $80, FN, LdaImmNegative

        PRESET FZ|KEEP, $00
        lda ZpByte
        CHECK_A $81, FN|KEEP, LdaZp

        ldx #1
        PRESET 0, $55
        lda ZpRow,x
        CHECK_A $7F, 0, LdaZpX
        ldx #$90
        PRESET FN|FZ, $55
        lda $80,x               ; $80 + $90 = $10 in page 0
        CHECK_A $90, FN, LdaZpXWrap

        PRESET FN|FZ|KEEP, $55
        lda AbsByte
        CHECK_A $92, FN|KEEP, LdaAbs

        ldx #2
        PRESET 0, $55
        lda AbsRow,x
        CHECK_A $C0, FN, LdaAbsX
        ldx #$20
        PRESET FN|FZ, $00
        lda $12F0,x             ; crosses into page $13
        CHECK_A $5A, 0, LdaAbsXCross
        ldx #2
        PRESET FZ, $00
        lda $FFFF,x             ; wraps to $0001
        CHECK_A $C1, FN, LdaAbsXWrap

        ldy #0
        PRESET FN|KEEP, $55
        lda AbsRow,y
        CHECK_A $00, FZ|KEEP, LdaAbsY
        ldy #$20
        PRESET 0, $00
        lda $12F0,y
        CHECK_A $5A, 0, LdaAbsYCross
        ldy #2
        PRESET 0, $00
        lda $FFFF,y
        CHECK_A $C1, FN, LdaAbsYWrap

        ldx #4
        PRESET FZ|KEEP, $00
        lda (Ptr2000-4,x)
        CHECK_A $A5, FN|KEEP, LdaIndX
        ldx #0
        PRESET 0, $00
        lda ($FF,x)             ; pointer low at $00FF, high at $0100: $2200
        CHECK_A $E1, FN, LdaIndXEdge
        ldx #$7F
        PRESET 0, $00
        lda ($80,x)             ; $80 + $7F = $FF: the same pointer
        CHECK_A $E1, FN, LdaIndXEdgeSum
        ldx #$50
        PRESET 0, $00
        lda ($F0,x)             ; $F0 + $50 = $40 in page 0: the pointer to $2000
        CHECK_A $A5, FN, LdaIndXWrap

        ldy #3
        PRESET FN|FZ|KEEP, $00
        lda (Ptr2010),y
        CHECK_A $33, KEEP, LdaIndY
        ldy #$20
        PRESET 0, $00
        lda (PtrCross),y        ; $20F0 + $20 = $2110
        CHECK_A $77, 0, LdaIndYCross
        ldy #$20
        PRESET 0, $00
        lda (PtrWrap),y         ; $FFF0 + $20 = $0010
        CHECK_A $90, FN, LdaIndYWrap
        ldy #5
        PRESET 0, $00
        lda ($FF),y             ; pointer $2200 from $00FF and $0100, plus 5
        CHECK_A $E6, FN, LdaIndYEdge
        ldy #4
        PRESET FN, $55
        lda (Ptr2010),y
        CHECK_A $00, FZ, LdaIndYZero

; ---------------------------------------------------------------- LDX
        PRESET FN|KEEP, $00
        ldx #$00
        CHECK_X $00, FZ|KEEP, LdxImmZero
        PRESET 0, $00
        ldx #$FF
        CHECK_X $FF, FN, LdxImmNegative
        PRESET FN|FZ, $00
        ldx ZpByte
        CHECK_X $81, FN, LdxZp
        ldy #1
        PRESET FN|FZ|KEEP, $00
        ldx ZpRow,y
        CHECK_X $7F, KEEP, LdxZpY
        ldy #$20
        PRESET 0, $00
        ldx $F0,y               ; $F0 + $20 = $10 in page 0
        CHECK_X $90, FN, LdxZpYWrap
        PRESET 0, $00
        ldx AbsByte
        CHECK_X $92, FN, LdxAbs
        ldy #3
        PRESET FN|FZ, $00
        ldx AbsRow,y
        CHECK_X $01, 0, LdxAbsY
        ldy #2
        PRESET 0, $00
        ldx $FFFF,y
        CHECK_X $C1, FN, LdxAbsYWrap
        ldy #$20
        PRESET 0, $00
        ldx $12F0,y
        CHECK_X $5A, 0, LdxAbsYCross

; ---------------------------------------------------------------- LDY
        PRESET FN|KEEP, $00
        ldy #$00
        CHECK_Y $00, FZ|KEEP, LdyImmZero
        PRESET 0, $00
        ldy #$80
        CHECK_Y $80, FN, LdyImmNegative
        PRESET FZ|KEEP, $00
        ldy ZpByte
        CHECK_Y $81, FN|KEEP, LdyZp
        ldx #2
        PRESET 0, $00
        ldy ZpRow,x
        CHECK_Y $80, FN, LdyZpX
        ldx #$90
        PRESET FN|FZ, $00
        ldy $80,x               ; page-0 wrap
        CHECK_Y $90, FN, LdyZpXWrap
        PRESET FN|FZ, $00
        ldy AbsByte
        CHECK_Y $92, FN, LdyAbs
        ldx #1
        PRESET FN|FZ|KEEP, $00
        ldy AbsRow,x
        CHECK_Y $40, KEEP, LdyAbsX
        ldx #2
        PRESET 0, $00
        ldy $FFFF,x
        CHECK_Y $C1, FN, LdyAbsXWrap
        ldx #$20
        PRESET 0, $00
        ldy $12F0,x
        CHECK_Y $5A, 0, LdyAbsXCross

; ---------------------------------------------------------------- STA
; A store writes one byte and changes no flag, whatever the value.
        PRESET FN|FZ|KEEP, $3C
        sta Store0
        CHECK_P FN|FZ|KEEP, StaZpFlags
        CHECK_M Store0, $3C, StaZp

        ldx #1
        PRESET 0, $80
        sta Store0,x
        CHECK_P 0, StaZpXFlags
        CHECK_M Store1, $80, StaZpX
        ldx #$C0
        PRESET FZ, $5D
        sta $A0,x               ; $A0 + $C0 = $60 in page 0
        CHECK_P FZ, StaZpXWrapFlags
        CHECK_M $0060, $5D, StaZpXWrap
        CHECK_M $0160, $00, StaZpXWrapNotAbove

        PRESET FN|FZ|KEEP, $71
        sta $0300
        CHECK_P FN|FZ|KEEP, StaAbsFlags
        CHECK_M $0300, $71, StaAbs

        ldx #5
        PRESET 0, $00
        sta $0300,x
        CHECK_P 0, StaAbsXFlags
        CHECK_M $0305, $00, StaAbsXZeroStored
        PRESET 0, $72
        sta $0300,x
        CHECK_M $0305, $72, StaAbsX
        ldx #$10
        PRESET 0, $73
        sta $03F8,x             ; crosses into page 4
        CHECK_M $0408, $73, StaAbsXCross
        ldx #3
        PRESET 0, $74
        sta $FFFF,x             ; wraps to $0002
        CHECK_M $0002, $74, StaAbsXWrap

        ldy #6
        PRESET FN|FZ|KEEP, $75
        sta $0300,y
        CHECK_P FN|FZ|KEEP, StaAbsYFlags
        CHECK_M $0306, $75, StaAbsY
        ldy #4
        PRESET 0, $76
        sta $FFFF,y             ; wraps to $0003
        CHECK_M $0003, $76, StaAbsYWrap

        ldx #8
        PRESET 0, $E7
        sta (StoreAt-8,x)
        CHECK_P 0, StaIndXFlags
        CHECK_M $0300, $E7, StaIndX
        lda #<$0410             ; a pointer at $FF with its high byte at $0100: $0410
        sta $FF
        lda #>$0410
        sta $0100
        lda #>$0310             ; and $0310, were the high byte taken from $0000
        sta $00
        ldx #$7F
        PRESET 0, $E8
        sta ($80,x)             ; $80 + $7F = $FF
        CHECK_M $0410, $E8, StaIndXEdge
        CHECK_M $0310, $00, StaIndXEdgeNotWrapped

        ldy #$09
        PRESET FN|FZ|KEEP, $E9
        sta (StoreAt),y
        CHECK_P FN|FZ|KEEP, StaIndYFlags
        CHECK_M $0309, $E9, StaIndY
        ldy #$02
        PRESET 0, $EA
        sta ($FF),y             ; $0410 plus 2
        CHECK_M $0412, $EA, StaIndYEdge
        CHECK_M $0312, $00, StaIndYEdgeNotWrapped
        lda #$13                ; put back the page-0 bytes as they were
        sta $00
        lda #$00
        sta $FF
        lda #$22
        sta $0100

; ---------------------------------------------------------------- STX, STY
        ldx #$8E
        PRESET FZ|KEEP, $00
        stx Store2
        CHECK_P FZ|KEEP, StxZpFlags
        CHECK_M Store2, $8E, StxZp
        ldx #$8F
        ldy #1
        PRESET FN, $00
        stx Store2,y
        CHECK_P FN, StxZpYFlags
        CHECK_M Store3, $8F, StxZpY
        ldx #$91
        ldy #$D5
        stx $90,y               ; $90 + $D5 = $65 in page 0
        CHECK_M $0065, $91, StxZpYWrap
        CHECK_M $0165, $00, StxZpYWrapNotAbove
        ldx #$93
        PRESET 0, $00
        stx $0320
        CHECK_P 0, StxAbsFlags
        CHECK_M $0320, $93, StxAbs

        ldy #$8C
        PRESET FZ|KEEP, $00
        sty Store4
        CHECK_P FZ|KEEP, StyZpFlags
        CHECK_M Store4, $8C, StyZp
        ldy #$8D
        ldx #1
        PRESET FN, $00
        sty Store4,x
        CHECK_P FN, StyZpXFlags
        CHECK_M Store5, $8D, StyZpX
        ldy #$94
        ldx #$E6
        sty $80,x               ; $80 + $E6 = $66 in page 0
        CHECK_M $0066, $94, StyZpXWrap
        CHECK_M $0166, $00, StyZpXWrapNotAbove
        ldy #$95
        PRESET 0, $00
        sty $0321
        CHECK_P 0, StyAbsFlags
        CHECK_M $0321, $95, StyAbs

; ---------------------------------------------------------------- transfers
; N and Z from the copied value, except TXS, which changes no flag.
        ldx #$00
        PRESET FN|KEEP, $80
        tax
        CHECK_X $80, FN|KEEP, TaxNegative
        PRESET FN, $00
        tax
        CHECK_X $00, FZ, TaxZero
        PRESET FZ|KEEP, $01
        tay
        CHECK_Y $01, KEEP, TayPlain
        PRESET 0, $FE
        tay
        CHECK_Y $FE, FN, TayNegative
        ldx #$00
        PRESET FN|KEEP, $55
        txa
        CHECK_A $00, FZ|KEEP, TxaZero
        ldx #$C4
        PRESET 0, $55
        txa
        CHECK_A $C4, FN, TxaNegative
        ldy #$7E
        PRESET FN|FZ, $55
        tya
        CHECK_A $7E, 0, TyaPlain
        ldy #$00
        PRESET 0, $55
        tya
        CHECK_A $00, FZ, TyaZero

        ldx #$00                ; TXS of 0 leaves N and Z alone
        PRESET FN|KEEP, $55
        txs
        CHECK_P FN|KEEP, TxsZeroFlags
        ldx #$FF
        PRESET FZ, $55
        txs
        CHECK_P FZ, TxsNegativeFlags
        ldx #$00
        txs
        ldx #$55
        PRESET FN, $00
        tsx                     ; S = 0 sets Z
        CHECK_X $00, FZ, TsxZero
        ldx #$C0
        txs
        ldx #$00
        PRESET FZ|KEEP, $00
        tsx
        CHECK_X $C0, FN|KEEP, TsxNegative
        ldx #$FF
        txs

Success jmp Success

; ---------------------------------------------------------------- data
        org $1234
AbsByte .byte $92

        org $1280
AbsRow  .byte $00, $40, $C0, $01

        org $1300
Row1300 .byte $1E, $1F, $1F, $1F, $1F, $1F  ; what a pointer wrapped in page 0 would read

        org $1310
        .byte $5A               ; $12F0 + $20

        org $2000
Row2000 .byte $A5

        org $2010
Row2010 .byte $30, $31, $32, $33, $00

        org $2110
        .byte $77               ; $20F0 + $20

        org $2200
        .byte $E1, $E2, $E3, $E4, $E5, $E6

        org $FF00
Fail_UnexpectedBrk jmp Fail_UnexpectedBrk
        VECTORS Start, Fail_UnexpectedBrk
