; The processor on the console's own bus, as a 4 KiB cartridge at $F000.
; It stores only into the RAM at $80..$FF and the stack page, which the
; console keeps apart: page 1 is storage of its own, not a mirror of RAM.
; - A push or a store to $0180 leaves $0080 alone, and back.
; - The indirect modes read a pointer at $FF with its high byte from $0100,
;   the stack page, and not from $0000, the first TIA register.
; - Zero page,X wraps inside page 0: $90,X with X = $F0 is $0080, not $0180.
; - The reset and BRK vectors are the cartridge's last four bytes.
        processor 6502
        include "check.inc"

        org $F000
Start   SELF_TEST

; ---------------------------------------------------------------- RAM and stack page
        lda #$11
        sta $0180
        lda #$22
        sta $80
        CHECK_M $0180, $11, StackPageKeepsItsByte
        CHECK_M $80, $22, RamKeepsItsByte
        lda #$33
        sta $80
        CHECK_M $0180, $11, RamStoreLeavesStackPage

        ldx #$FF                ; a push lands in page 1, not in RAM at $FF
        txs
        lda #$00
        sta $FF
        lda #$44
        pha
        CHECK_M $01FF, $44, PushInStackPage
        CHECK_M $FF, $00, PushNotInRam
        pla

        ldx #$00                ; S wraps to $0100, the stack page's first byte
        txs
        lda #$55
        pha
        CHECK_S $FF, PushWrapS
        CHECK_M $0100, $55, PushWrapAt0100
        CHECK_M $0000, $00, PushWrapNotAtTia
        ldx #$FF
        txs

; ---------------------------------------------------------------- indexing and pointers
        ldx #$F0
        lda #$66
        sta $0180               ; where an unwrapped $90,X would read
        lda #$77
        sta $80
        PRESET 0, $00
        lda $90,x               ; $90 + $F0 = $80 in page 0
        CHECK_A $77, 0, ZpXStaysInRam

        lda #<RomRow            ; a pointer at $FF with its high byte at $0100
        sta $FF
        lda #>RomRow
        sta $0100
        ldy #2
        PRESET 0, $00
        lda ($FF),y
        CHECK_A $C3, FN, IndYPointerHighFromStackPage
        ldx #$7F
        PRESET FN, $00
        lda ($80,x)             ; $80 + $7F = $FF: the same pointer
        CHECK_A $5A, 0, IndXPointerHighFromStackPage

        ldy #$20                ; ROM reads across a page
        PRESET 0, $00
        lda RomCross,y
        CHECK_A $96, FN, AbsYAcrossRomPage
        ldx #$81                ; $FFFF + $81 wraps to $0080
        lda #$38
        sta $80
        PRESET 0, $00
        lda $FFFF,x
        CHECK_A $38, 0, AbsXWrapsToRam

; ---------------------------------------------------------------- subroutine and BRK
        PRESET FC, $00
SubroutineSite
        jsr Subroutine
        CHECK_A $99, FC|FN, SubroutineRan
        CHECK_S $FF, SubroutineReturned

        PRESET FD, $00          ; BRK through the cartridge's vector
        brk
        .byte $00               ; skipped
        CHECK_X $B4, FD, BrkHandlerRan  ; RTI brought P back as pushed
        CHECK_S $FF, BrkReturned

Success jmp Success

Subroutine
        CHECK_S $FD, JsrPushesTwo
        CHECK_M $01FF, >(SubroutineSite+2), JsrPushesHigh
        CHECK_M $01FE, <(SubroutineSite+2), JsrPushesLow
        PRESET FC|FN, $99
        rts

BrkHandler
        CHECK_P FI, BrkSetsIClearsD
        CHECK_S $FC, BrkPushesThree
        CHECK_M $01FD, FLAGS5B|FD, BrkPushesP
        ldx #$B4
        rti

; ---------------------------------------------------------------- data
        org $F800
RomRow  .byte $5A, $00, $C3

        org $F8F0
RomCross .byte $00
        org $F910
        .byte $96               ; RomCross + $20, in the next page

        org $FFFC
        .word Start
        .word BrkHandler
