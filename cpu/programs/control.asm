; Branches, jumps, subroutines, the stack, BRK and RTI.
; - The reset leaves A = X = Y = 0, S = $FF and P = $22: bit 4 clear.
; - PHP pushes P exactly as held; PLP sets P to the pulled byte OR $30, so
;   bits 4 and 5 are set after every PLP.
; - RTI pulls P and ORs in only $20: bit 4 stays as pulled. It then pulls
;   PC low and high, and does not add 1.
; - BRK skips the byte after it, pushes PC high, PC low and P OR $10, then
;   sets I and clears D, leaving bit 4 of P itself as it was, and jumps
;   through the vector at $FFFE.
; - JSR pushes the address of its own last byte, high byte first, after
;   reading both target bytes; RTS pulls low then high and adds 1.
; - The stack is page 1; S wraps from $00 to $FF and back, never leaving it.
; - A taken branch goes to the address after its offset byte plus the
;   signed offset, modulo $10000; JMP ($12FF) takes its high byte from $1200.
; Runs on the flat bus: the image is all 64 KiB, loaded at 0.
        processor 6502
        include "check.inc"

; Page 0 starts with code: RTS to $0000 and a branch wrapping past $FFFF
; arrive here, and so does the BIT absolute whose opcode is the vector's
; high byte at $FFFF, with its operand taken from $0000 and $0001.
        org $0000, 0
        nop                     ; the BIT at $FFFF reads these two NOPs as
        nop                     ; its operand: BIT $EAEA
        jmp (WrapReturn)
WrapReturn .word Fail_UnexpectedWrap
BrkNext .word Fail_UnexpectedBrk        ; where the BRK vector's code goes on

        org $0200
Start   php                     ; first of all: P as the reset left it
        cmp #$00
        bne Fail_ResetA
        cpx #$00
        bne Fail_ResetX
        cpy #$00
        bne Fail_ResetY
        tsx
        cpx #$FE                ; one push below $FF
        bne Fail_ResetS
        pla
        cmp #$22                ; bit 5 and Z; bit 4 clear
        beq ResetDone
Fail_PhpAfterReset jmp Fail_PhpAfterReset
Fail_ResetA jmp Fail_ResetA
Fail_ResetX jmp Fail_ResetX
Fail_ResetY jmp Fail_ResetY
Fail_ResetS jmp Fail_ResetS
ResetDone
        SELF_TEST

; ---------------------------------------------------------------- branches
; Each branch tests its one flag whatever the other seven hold.
        CHECK_TAKEN bpl, $FF^FN, BplTaken
        CHECK_NOT_TAKEN bpl, FN, BplNotTaken
        CHECK_TAKEN bmi, FN, BmiTaken
        CHECK_NOT_TAKEN bmi, $FF^FN, BmiNotTaken
        CHECK_TAKEN bvc, $FF^FV, BvcTaken
        CHECK_NOT_TAKEN bvc, FV, BvcNotTaken
        CHECK_TAKEN bvs, FV, BvsTaken
        CHECK_NOT_TAKEN bvs, $FF^FV, BvsNotTaken
        CHECK_TAKEN bcc, $FF^FC, BccTaken
        CHECK_NOT_TAKEN bcc, FC, BccNotTaken
        CHECK_TAKEN bcs, FC, BcsTaken
        CHECK_NOT_TAKEN bcs, $FF^FC, BcsNotTaken
        CHECK_TAKEN bne, $FF^FZ, BneTaken
        CHECK_NOT_TAKEN bne, FZ, BneNotTaken
        CHECK_TAKEN beq, FZ, BeqTaken
        CHECK_NOT_TAKEN beq, $FF^FZ, BeqNotTaken

        PRESET FN|FC, $00       ; a branch changes no flag
        bmi BranchKeepsFlags
Fail_BmiKeepsFlagsNotTaken jmp Fail_BmiKeepsFlagsNotTaken
BranchKeepsFlags
        CHECK_P FN|FC, BranchKeepsFlags

; Offset $80 goes back 126 bytes from the branch's own address; offset $7F
; forward 129. The bytes in between are 0: BRK, a stray landing fails.
        PRESET 0, $00
        jmp FarBack
FarBackTarget
        jmp FarBackLanded
        ds 123
FarBack bne FarBackTarget
Fail_FarBackNotTaken jmp Fail_FarBackNotTaken
        IF FarBackTarget - (FarBack + 2) != -128
          ERR
        ENDIF
FarBackLanded
        PRESET FZ, $00
FarForward beq FarForwardTarget
Fail_FarForwardNotTaken jmp Fail_FarForwardNotTaken
        ds 124
FarForwardTarget
        IF FarForwardTarget - (FarForward + 2) != 127
          ERR
        ENDIF

; A branch at $FFEE with offset $10 lands at $0000: the sum wraps.
        lda #<BranchWrapLanded
        sta WrapReturn
        lda #>BranchWrapLanded
        sta WrapReturn+1
        PRESET 0, $00
        jmp BranchAtTop
BranchWrapLanded

; The opcode at $FFFF is the BRK vector's high byte, $2C: BIT absolute.
; Its operand comes from $0000 and $0001 after PC wraps: BIT $EAEA, whose
; byte $40 sets V and clears N and Z against A = $40.
        lda #<BitAtTopLanded
        sta WrapReturn
        lda #>BitAtTopLanded
        sta WrapReturn+1
        PRESET FN|FZ, $40
        jmp $FFFF
BitAtTopLanded
        CHECK_A $40, FV, OpcodeAtFFFFOperandFromZero

; ---------------------------------------------------------------- jumps
        jmp JmpAbsLanded
Fail_JmpAbs jmp Fail_JmpAbs
JmpAbsLanded
        PRESET FV|FZ, $00
        jmp (JmpVector)
Fail_JmpInd jmp Fail_JmpInd
JmpIndLanded
        CHECK_P FV|FZ, JmpIndKeepsFlags
        jmp ($12FF)             ; low byte from $12FF, high byte from $1200
Fail_JmpIndPageWrap jmp Fail_JmpIndPageWrap
JmpIndPageWrapLanded

; ---------------------------------------------------------------- JSR and RTS
; JSR at $1000 to $2000 with S = $FF pushes $10 at $01FF and $02 at $01FE.
        ldx #$FF
        txs
        PRESET FN|FC, $00
        jmp JsrAt1000
JsrAt1000Back
        CHECK_P FC|FV, RtsKeepsFlags    ; as the subroutine left them
        CHECK_S $FF, RtsPullsTwo

; RTS adds 1 to what it pulls, low byte first.
        ldy #$00
        lda #>(RtsTarget-1)
        pha
        lda #<(RtsTarget-1)
        pha
        rts
        dey                     ; at the pulled address itself: runs only without the +1
RtsTarget
        cpy #$00
        beq RtsTargetChecked
Fail_RtsAddsOne jmp Fail_RtsAddsOne
RtsTargetChecked
        CHECK_S $FF, RtsManualS

; RTS pulling $FFFF returns to $0000.
        lda #<RtsWrapLanded
        sta WrapReturn
        lda #>RtsWrapLanded
        sta WrapReturn+1
        lda #$FF
        pha
        pha
        rts
RtsWrapLanded
        CHECK_S $FF, RtsWrapS

; With S = $00, JSR puts its high byte at $0100 and its low byte at $01FF.
        ldx #$00
        txs
JsrWrapSite
        jsr SubAtStackWrap
        CHECK_S $00, RtsBackToZero
        ldx #$FF
        txs

; JSR in the stack page at $01FD: its pushes overwrite its own operand,
; so both target bytes must be read before them.
        lda #$20                ; jsr JsrInStackTarget at $01FD
        sta $01FD
        lda #<JsrInStackTarget
        sta $01FE
        lda #>JsrInStackTarget
        sta $01FF
        ldx #$FF
        txs
        jmp $01FD
JsrInStackTarget
        CHECK_S $FD, JsrInStackS
        CHECK_M $01FF, $01, JsrInStackPushedHigh
        CHECK_M $01FE, $FF, JsrInStackPushedLow
        ldx #$FF
        txs

; ---------------------------------------------------------------- PHA and PLA
        PRESET $FF, $01         ; PHA changes no flag
        pha
        CHECK_P $FF, PhaKeepsFlags
        lda #$02
        pha
        lda #$03
        pha
        CHECK_S $FC, PhaThreeS
        CHECK_M $01FF, $01, PhaFirstAtTop
        CHECK_M $01FD, $03, PhaLastBelow
        PRESET FZ|FC|FV, $00
        pla                     ; last in, first out
        CHECK_A $03, FC|FV, PlaLastFirst
        PRESET FN|FC, $00
        pla
        CHECK_A $02, FC, PlaSecond
        PRESET 0, $00
        pla
        CHECK_A $01, 0, PlaThird
        CHECK_S $FF, PlaBackAtTop
        lda #$80
        pha
        lda #$00
        pha
        PRESET FN|FI, $55
        pla
        CHECK_A $00, FZ|FI, PlaZero
        PRESET FZ|FD, $55
        pla
        CHECK_A $80, FN|FD, PlaNegative

; S wraps: PHA at S = $00 writes $0100 and leaves $FF; PLA at $FF reads
; $0100 and leaves $00.
        ldx #$00
        txs
        lda #$AB
        pha
        CHECK_S $FF, PhaWrapS
        CHECK_M $0100, $AB, PhaWrapAt0100
        lda #$CD
        sta $0100
        PRESET 0, $00
        pla
        CHECK_A $CD, FN, PlaWrap
        CHECK_S $00, PlaWrapS
        ldx #$FF
        txs

; ---------------------------------------------------------------- PHP and PLP
        lda #$00
        pha
        plp                     ; bits 4 and 5 set whatever was pulled
        CHECK_P_EXACT $30, PlpZero
        lda #$CF
        pha
        plp
        CHECK_P_EXACT $FF, PlpForcesBits
        lda #$C3
        pha
        plp
        php                     ; pushes P as held, and changes nothing
        CHECK_P_EXACT $F3, PhpKeepsFlags
        CHECK_M $01FF, $F3, PhpPushesP
        pla
        CHECK_S $FF, PhpOneByte

; ---------------------------------------------------------------- RTI
; RTI pulls P, PC low, PC high; P gets $20 ORed in, nothing else.
        lda #>RtiZeroLanded
        pha
        lda #<RtiZeroLanded
        pha
        lda #$00
        pha
        rti
RtiZeroLanded
        php                     ; skipped, were 1 added to the pulled address
        CHECK_S $FE, RtiAddsNothing
        pla
        cmp #$20                ; bit 4 clear as pulled, bit 5 set
        beq RtiZeroChecked
Fail_RtiBit4AsPulled jmp Fail_RtiBit4AsPulled
RtiZeroChecked
        CHECK_S $FF, RtiPullsThree
        lda #>RtiBit4Landed
        pha
        lda #<RtiBit4Landed
        pha
        lda #$10
        pha
        rti
RtiBit4Landed
        CHECK_P_EXACT $30, RtiBit4Set
        lda #>RtiAllLanded
        pha
        lda #<RtiAllLanded
        pha
        lda #$CF
        pha
        rti
RtiAllLanded
        CHECK_P_EXACT $EF, RtiOrsBit5Only

; ---------------------------------------------------------------- BRK
; BRK at $1100 with P = $2B (bit 4 clear, set up by RTI) and S = $FF.
        lda #<BrkPlainHandler
        sta BrkNext
        lda #>BrkPlainHandler
        sta BrkNext+1
        ldx #$FF
        txs
        lda #>BrkAt1100
        pha
        lda #<BrkAt1100
        pha
        lda #$2B
        pha
        rti                     ; to $1100 with P = $2B
BrkPlainBack
        CHECK_P_EXACT $3B, RtiAfterBrkBit4AsPushed
        CHECK_S $FF, RtiAfterBrkS

; BRK with every bit of P set: the copy pushed is $FF, P becomes $F7.
        lda #<BrkAllHandler
        sta BrkNext
        lda #>BrkAllHandler
        sta BrkNext+1
        lda #$FF
        pha
        plp
        jmp BrkAt1110
BrkAllBack
        CHECK_P_EXACT $FF, RtiAfterBrkAll

; BRK with P = $30 pushes $30 and leaves $34.
        lda #<BrkNoneHandler
        sta BrkNext
        lda #>BrkNoneHandler
        sta BrkNext+1
        lda #$00
        pha
        plp
        jmp BrkAt1120
BrkNoneBack
        CHECK_P_EXACT $30, RtiAfterBrkNone
        CHECK_S $FF, BrkNoneS

Success jmp Success

; ---------------------------------------------------------------- handlers
BrkPlainHandler
        CHECK_P_EXACT $27, BrkSetsIClearsDKeepsBit4
        CHECK_S $FC, BrkPushesThree
        CHECK_M $01FF, $11, BrkPushesHigh
        CHECK_M $01FE, $02, BrkPushesPcPlus2
        CHECK_M $01FD, $3B, BrkPushesPWithBit4
        jsr BrkDone
        rti

BrkAllHandler
        CHECK_P_EXACT $F7, BrkAllFlags
        CHECK_M $01FD, $FF, BrkAllPushed
        CHECK_M $01FE, $12, BrkAllPushedLow
        jsr BrkDone
        rti

BrkNoneHandler
        CHECK_P_EXACT $34, BrkNoneFlags
        CHECK_M $01FD, $30, BrkNonePushed
        jsr BrkDone
        rti

; Sends any further BRK to its trap again.
BrkDone lda #<Fail_UnexpectedBrk
        sta BrkNext
        lda #>Fail_UnexpectedBrk
        sta BrkNext+1
        rts

SubAtStackWrap
        CHECK_S $FE, JsrWrapS
        CHECK_M $0100, >(JsrWrapSite+2), JsrWrapHighAt0100
        CHECK_M $01FF, <(JsrWrapSite+2), JsrWrapLowAt01FF
        rts

Fail_UnexpectedBrk jmp Fail_UnexpectedBrk
Fail_UnexpectedWrap jmp Fail_UnexpectedWrap

; ---------------------------------------------------------------- fixed places
        org $1000
JsrAt1000
        jsr Sub2000
        IF * != $1003
          ERR
        ENDIF
        jmp JsrAt1000Back

        org $1100
BrkAt1100
        brk
        .byte $02               ; skipped: RTI comes back after it
        jmp BrkPlainBack

        org $1110
BrkAt1110
        brk
        .byte $02
        jmp BrkAllBack

        org $1120
BrkAt1120
        brk
        .byte $02
        jmp BrkNoneBack

        org $1200
        .byte >JmpIndPageWrapLanded     ; JMP ($12FF) takes its high byte here
        org $12FF
        .byte <JmpIndPageWrapLanded
        .byte >Fail_JmpIndCrossedPage   ; and not from here, $1300

        org $1400
JmpVector .word JmpIndLanded

        org $2000
Sub2000 CHECK_S $FD, JsrPushesTwo
        CHECK_M $01FF, $10, JsrPushesHigh
        CHECK_M $01FE, $02, JsrPushesLastByte
        PRESET FC|FV, $00
        rts

        org $2C00
BrkVector
        jmp (BrkNext)

        org $EA00
; Reached only if JMP ($12FF) took its high byte from $1300: its low byte
; is JmpIndPageWrapLanded's.
        IF <JmpIndPageWrapLanded > $E6
          ERR
        ENDIF
        org $EA00 + <JmpIndPageWrapLanded
Fail_JmpIndCrossedPage jmp Fail_JmpIndCrossedPage

        org $EAEA
        .byte $40               ; read by the BIT at $FFFF

        org $FFEE
BranchAtTop
        .byte $D0, $10          ; bne to $FFF0 + $10 = $0000
Fail_BranchWrapNotTaken jmp Fail_BranchWrapNotTaken

        VECTORS Start, BrkVector
        IF >BrkVector != $2C
          ERR
        ENDIF
