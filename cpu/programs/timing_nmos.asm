; The cost of every documented opcode as the NMOS chip counts it, run in a
; straight line under --nmos, with and without a crossed page wherever the
; addressing mode can cross one. Each instruction's comment gives its cost,
; and the test compares every one with the runner's trace, then the total
; with their sum.
; - An indexed read (absolute,X, absolute,Y, (zp),Y) costs one more when the
;   index carries into the next page. An indexed store or read-modify-write
;   always takes that cycle, so it costs the same either way.
; - Zero page,X and zero page,Y never leave page 0 and never cost more.
; - A branch costs 2, 3 when taken, and 4 when taken to a page other than
;   that of the address after it (not that of the branch itself).
; X and Y stay $20: every indexed access from $xxF0 crosses a page, every
; one from $xx10 does not.
; Runs on the flat bus: the image is all 64 KiB, loaded at 0.
        processor 6502

        org $0000, 0
        .byte $00               ; the image starts at $0000

        org $0020
Twenty  .byte $20
Bit40   .byte $40

        org $0040
PtrCross .word $12F0    ; (PtrCross),Y crosses into page $13
PtrNear .word $1210     ; (PtrNear),Y stays in page $12
PtrStore .word $02F0    ; (PtrStore),Y crosses into page $03
PtrStoreNear .word $0310
Vector  .word AfterJmpInd

        org $0080
Cells   ds 8            ; read-modify-write targets

        org $0800
Start   ldx #$20                ; 2 cycles
        ldy Twenty              ; 3 cycles

; ---------------------------------------------------------------- loads
        lda #$01                ; 2 cycles
        lda Cells               ; 3 cycles
        lda Cells,x             ; 4 cycles
        lda $F0,x               ; 4 cycles, wraps to $10 in page 0
        lda $1234               ; 4 cycles
        lda $1210,x             ; 4 cycles
        lda $12F0,x             ; 5 cycles, across a page
        lda $1210,y             ; 4 cycles
        lda $12F0,y             ; 5 cycles, across a page
        lda ($20,x)             ; 6 cycles
        lda (PtrNear),y         ; 5 cycles
        lda (PtrCross),y        ; 6 cycles, across a page
        ldx #$20                ; 2 cycles
        ldx Twenty              ; 3 cycles
        ldx Twenty-$20,y        ; 4 cycles
        ldx $1220               ; 4 cycles, holds $20
        ldx $1200,y             ; 4 cycles, $1220
        ldx $12E0,y             ; 5 cycles, $1300: across a page
        ldx #$20                ; 2 cycles
        ldy #$20                ; 2 cycles
        ldy Twenty-$20,x        ; 4 cycles
        ldy $1220               ; 4 cycles
        ldy $1200,x             ; 4 cycles
        ldy $12F0,x             ; 5 cycles, across a page
        ldy #$20                ; 2 cycles

; ---------------------------------------------------------------- stores
        sta Cells               ; 3 cycles
        sta Cells,x             ; 4 cycles
        sta $0300               ; 4 cycles
        sta $0310,x             ; 5 cycles
        sta $02F0,x             ; 5 cycles, across a page: no more
        sta $0310,y             ; 5 cycles
        sta $02F0,y             ; 5 cycles, across a page
        sta ($24,x)             ; 6 cycles, through PtrStore
        sta (PtrStoreNear),y    ; 6 cycles
        sta (PtrStore),y        ; 6 cycles, across a page
        stx Cells               ; 3 cycles
        stx Cells,y             ; 4 cycles
        stx $0301               ; 4 cycles
        sty Cells               ; 3 cycles
        sty Cells,x             ; 4 cycles
        sty $0302               ; 4 cycles

; ---------------------------------------------------------------- logic and arithmetic
        ora #$01                ; 2 cycles
        ora Cells               ; 3 cycles
        ora Cells,x             ; 4 cycles
        ora $1234               ; 4 cycles
        ora $1210,x             ; 4 cycles
        ora $12F0,x             ; 5 cycles, across a page
        ora $1210,y             ; 4 cycles
        ora $12F0,y             ; 5 cycles, across a page
        ora ($20,x)             ; 6 cycles
        ora (PtrNear),y         ; 5 cycles
        ora (PtrCross),y        ; 6 cycles, across a page
        and #$FF                ; 2 cycles
        and Cells               ; 3 cycles
        and Cells,x             ; 4 cycles
        and $1234               ; 4 cycles
        and $1210,x             ; 4 cycles
        and $12F0,x             ; 5 cycles
        and $1210,y             ; 4 cycles
        and $12F0,y             ; 5 cycles
        and ($20,x)             ; 6 cycles
        and (PtrNear),y         ; 5 cycles
        and (PtrCross),y        ; 6 cycles
        eor #$5A                ; 2 cycles
        eor Cells               ; 3 cycles
        eor Cells,x             ; 4 cycles
        eor $1234               ; 4 cycles
        eor $1210,x             ; 4 cycles
        eor $12F0,x             ; 5 cycles
        eor $1210,y             ; 4 cycles
        eor $12F0,y             ; 5 cycles
        eor ($20,x)             ; 6 cycles
        eor (PtrNear),y         ; 5 cycles
        eor (PtrCross),y        ; 6 cycles
        adc #$01                ; 2 cycles
        adc Cells               ; 3 cycles
        adc Cells,x             ; 4 cycles
        adc $1234               ; 4 cycles
        adc $1210,x             ; 4 cycles
        adc $12F0,x             ; 5 cycles
        adc $1210,y             ; 4 cycles
        adc $12F0,y             ; 5 cycles
        adc ($20,x)             ; 6 cycles
        adc (PtrNear),y         ; 5 cycles
        adc (PtrCross),y        ; 6 cycles
        sed                     ; 2 cycles: decimal mode costs the same
        sbc #$01                ; 2 cycles
        sbc Cells               ; 3 cycles
        sbc Cells,x             ; 4 cycles
        sbc $1234               ; 4 cycles
        sbc $1210,x             ; 4 cycles
        sbc $12F0,x             ; 5 cycles
        sbc $1210,y             ; 4 cycles
        sbc $12F0,y             ; 5 cycles
        sbc ($20,x)             ; 6 cycles
        sbc (PtrNear),y         ; 5 cycles
        sbc (PtrCross),y        ; 6 cycles
        cld                     ; 2 cycles
        cmp #$01                ; 2 cycles
        cmp Cells               ; 3 cycles
        cmp Cells,x             ; 4 cycles
        cmp $1234               ; 4 cycles
        cmp $1210,x             ; 4 cycles
        cmp $12F0,x             ; 5 cycles
        cmp $1210,y             ; 4 cycles
        cmp $12F0,y             ; 5 cycles
        cmp ($20,x)             ; 6 cycles
        cmp (PtrNear),y         ; 5 cycles
        cmp (PtrCross),y        ; 6 cycles
        cpx #$01                ; 2 cycles
        cpx Cells               ; 3 cycles
        cpx $1234               ; 4 cycles
        cpy #$01                ; 2 cycles
        cpy Cells               ; 3 cycles
        cpy $1234               ; 4 cycles
        bit Cells               ; 3 cycles
        bit $1234               ; 4 cycles

; ---------------------------------------------------------------- read-modify-write
        asl                     ; 2 cycles
        asl Cells               ; 5 cycles
        asl Cells,x             ; 6 cycles
        asl $0300               ; 6 cycles
        asl $0310,x             ; 7 cycles
        asl $02F0,x             ; 7 cycles, across a page: no more
        rol                     ; 2 cycles
        rol Cells+1             ; 5 cycles
        rol Cells+1,x           ; 6 cycles
        rol $0301               ; 6 cycles
        rol $0311,x             ; 7 cycles
        rol $02F1,x             ; 7 cycles
        lsr                     ; 2 cycles
        lsr Cells+2             ; 5 cycles
        lsr Cells+2,x           ; 6 cycles
        lsr $0302               ; 6 cycles
        lsr $0312,x             ; 7 cycles
        lsr $02F2,x             ; 7 cycles
        ror                     ; 2 cycles
        ror Cells+3             ; 5 cycles
        ror Cells+3,x           ; 6 cycles
        ror $0303               ; 6 cycles
        ror $0313,x             ; 7 cycles
        ror $02F3,x             ; 7 cycles
        inc Cells+4             ; 5 cycles
        inc Cells+4,x           ; 6 cycles
        inc $0304               ; 6 cycles
        inc $0314,x             ; 7 cycles
        inc $02F4,x             ; 7 cycles
        dec Cells+5             ; 5 cycles
        dec Cells+5,x           ; 6 cycles
        dec $0305               ; 6 cycles
        dec $0315,x             ; 7 cycles
        dec $02F5,x             ; 7 cycles

; ---------------------------------------------------------------- implied
        inx                     ; 2 cycles
        iny                     ; 2 cycles
        dex                     ; 2 cycles
        dey                     ; 2 cycles
        tax                     ; 2 cycles
        tay                     ; 2 cycles
        txa                     ; 2 cycles
        tya                     ; 2 cycles
        tsx                     ; 2 cycles
        txs                     ; 2 cycles
        ldx #$20                ; 2 cycles
        ldy #$20                ; 2 cycles
        clc                     ; 2 cycles
        sec                     ; 2 cycles
        cli                     ; 2 cycles
        sei                     ; 2 cycles
        clv                     ; 2 cycles
        nop                     ; 2 cycles
        pha                     ; 3 cycles
        php                     ; 3 cycles
        pla                     ; 4 cycles
        plp                     ; 4 cycles

; ---------------------------------------------------------------- branches
; Offset 0: taken or not, the next instruction is the same one.
        sec                     ; 2 cycles
        bcs *+2                 ; 3 cycles, taken
        bcc *+2                 ; 2 cycles, not taken
        clc                     ; 2 cycles
        bcc *+2                 ; 3 cycles, taken
        bcs *+2                 ; 2 cycles, not taken
        lda #$00                ; 2 cycles
        beq *+2                 ; 3 cycles, taken
        bne *+2                 ; 2 cycles, not taken
        bpl *+2                 ; 3 cycles, taken
        bmi *+2                 ; 2 cycles, not taken
        lda #$80                ; 2 cycles
        bne *+2                 ; 3 cycles, taken
        beq *+2                 ; 2 cycles, not taken
        bmi *+2                 ; 3 cycles, taken
        bpl *+2                 ; 2 cycles, not taken
        bvc *+2                 ; 3 cycles, taken
        bvs *+2                 ; 2 cycles, not taken
        bit Bit40               ; 3 cycles: sets V
        bvs *+2                 ; 3 cycles, taken
        bvc *+2                 ; 2 cycles, not taken

; A taken branch into the next page, and one back into the page before.
        jmp ForwardCross        ; 3 cycles
        ds ($100 - ((* + 4) & $FF)) & $FF
ForwardCross
        bvs ForwardLanded       ; 4 cycles, taken across a page
        ds 2
ForwardLanded
        IF (ForwardLanded & $FF) != 0 || ForwardLanded - ForwardCross != 4
          ERR
        ENDIF
        jmp BackwardCross       ; 3 cycles
        ds ($100 - ((* + 3) & $FF)) & $FF
BackwardTarget
        jmp BackwardLanded      ; 3 cycles
BackwardCross
        bvs BackwardTarget      ; 4 cycles, taken across a page
BackwardLanded
        IF (BackwardCross & $FF) != 0
          ERR
        ENDIF

; A branch in the last two bytes of a page: the address after it is in the
; next page already, and that page is the one the target is compared with.
        jmp EdgeOn              ; 3 cycles
        ds ($FE - (* & $FF)) & $FF
EdgeOn
        bvs EdgeOnLanded        ; 3 cycles, taken to the page of the address after it
        ds 2
EdgeOnLanded
        IF (EdgeOn & $FF) != $FE || EdgeOnLanded - EdgeOn != 4
          ERR
        ENDIF
        jmp EdgeBack            ; 3 cycles
        ds ($FB - (* & $FF)) & $FF
EdgeBackTarget
        jmp EdgeBackLanded      ; 3 cycles
EdgeBack
        bvs EdgeBackTarget      ; 4 cycles, taken back to its own page, not that of the address after it
EdgeBackLanded
        IF (EdgeBack & $FF) != $FE
          ERR
        ENDIF

; ---------------------------------------------------------------- jumps, calls, BRK
        jmp AfterJmp            ; 3 cycles
AfterJmp
        jmp (Vector)            ; 5 cycles
AfterJmpInd
        jsr Subroutine          ; 6 cycles
        brk                     ; 7 cycles
        .byte $00               ; skipped by BRK
        ldx #$01                ; 2 cycles
Success bne Success             ; 3 cycles, taken: the trap

Subroutine
        rts                     ; 6 cycles
BrkHandler
        rti                     ; 6 cycles

; ---------------------------------------------------------------- data
        org $1220
        .byte $20

        org $1234
        .byte $C3

        org $1300
        .byte $20

        org $FFFC
        .word Start
        .word BrkHandler
