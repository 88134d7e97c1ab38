; The chip on the real console's bus (quavox-cpu --bus tia --nmos), as a
; 4 KiB cartridge at $F000: the console's address decode and the RIOT's
; timer as a program sees them.
; - The RAM answers at its mirrors: the stack page is RAM $80..$FF, and
;   $05A6 is RAM $A6.
; - The TIA's read registers: no collision, the buttons up (bit 7 set), no
;   paddle charged, at every mirror; bits 5-0 are undriven and read the byte
;   of the access before, the read's address byte (LDA zp, LDA abs) or the
;   byte the index's fix-up read (LDA abs,X across a page); the unused
;   read registers $xE and $xF drive nothing.
; - The ports: no joystick ($FF), the console switches at rest ($3F: bits 2, 4
; and 5 are unconnected and read 1); a pin
;   set as an output reads its output register.
; - The timer, read on the last cycle of LDA INTIM: TIM1T = 100 read 24
;   cycles after the write is 76; TIM8T = 2 has passed 0 after 17 cycles,
;   sets its flag, counts one a cycle from $FF, and an INTIM read clears
;   the flag.
; - The cartridge answers wherever A12 is set.
        processor 6502
        include "check.inc"
        include "riot.inc"

        org $F000
Start   SELF_TEST

; ---------------------------------------------------------------- RAM and its mirrors
        ldx #$FF
        txs
        lda #$5A
        pha                     ; $01FF is RAM $FF
        CHECK_M $FF, $5A, StackIsRam
        lda #$11
        sta $01A5
        CHECK_M $A5, $11, StackPageMirrorsRam
        lda #$22
        sta $A6
        CHECK_M $05A6, $22, HighMirrorOfRam

; ---------------------------------------------------------------- the TIA's read registers
        CHECK_M $0C, $8C, Inpt4ButtonUp
        CHECK_M $3D, $BD, Inpt5ButtonUpAtAMirror
        CHECK_M $08, $08, Inpt0PaddleNotCharged
        CHECK_M $07, $07, NoCollision
        CHECK_M $0147, $01, NoCollisionAtAMirror
        CHECK_M $2F0E, $2F, UnusedReadRegisterDrivesNothing
        ldx #$17
        lda $1FF0,x             ; across a page: the fix-up reads $1F07 first
        cmp #Fixed & $3F        ; then $2007, CXBLPF, bit 7 and 6 clear
        beq .fixUpPassed
Fail_IndexFixUpLeavesItsByte jmp Fail_IndexFixUpLeavesItsByte
.fixUpPassed

; ---------------------------------------------------------------- the ports
        CHECK_M SWCHA, $FF, NoJoystick
        CHECK_M SWCHB, $3F, SwitchesAtRest
        lda #$F0
        sta SWACNT
        lda #$50
        sta SWCHA
        CHECK_M SWACNT, $F0, DirectionReadsBack
        CHECK_M SWCHA, $5F, OutputPinsReadTheirRegister
        lda #$00
        sta SWACNT

; ---------------------------------------------------------------- the timer
        lda #100
        sta TIM1T               ; the write, on this instruction's last cycle
        REPEAT 10
        nop
        REPEND                  ; 20 cycles
        lda INTIM               ; read on its 4th cycle: 24 after the write
        sta $80
        CHECK_M $80, 76, Tim1tCountsEveryCycle

        lda #2
        sta TIM8T
        REPEAT 18
        nop
        REPEND                  ; 36 cycles
        ldx TIMINT              ; 40 cycles after the write: past 0 at 17
        lda INTIM               ; 44: $FF - (44 - 17)
        ldy TIMINT              ; the INTIM read cleared the flag
        sta $80
        stx $81
        sty $82
        CHECK_M $80, $E4, UnderflowCountsEveryCycle
        CHECK_M $81, $80, TimintFlagSet
        CHECK_M $82, $00, IntimReadClearsTheFlag

; ---------------------------------------------------------------- the cartridge's mirrors
        CHECK_M $1FFC, <Start, ResetVectorAt1FFC
        CHECK_M $3FFD, >Start, ResetVectorAt3FFD

Success jmp Success

; The byte the fix-up of LDA $1FF0,X reads at $1F07, this cartridge's $FF07.
Fixed   = $E9
        org $FF07
        .byte Fixed

        org $FFFC
        .word Start
        .word Start
