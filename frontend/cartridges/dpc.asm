; A DPC cartridge (10 KiB: two banks of program, then 2 KiB of display
; data) whose sound comes from the chip: AUDC0 and AUDC1 stay 0, so the
; TIA plays AUDV0 and AUDV1 as DACs. The program runs in bank 1, the
; power-on bank; bank 0 only sets both levels to 15, and is never heard.
;
; 1. Data: 64 steps of four lines, each step one read of fetcher 0's
;    display data (from its counter at $7FF: display bytes 0, 1, 2, ...)
;    to AUDV0 and one of fetcher 1's data ANDed with its flag (the same
;    bytes) to AUDV1. Fetcher 1's top is $F0 and its bottom $E0: its flag
;    is set at the read where its counter's low byte is $F0 (step 15) and
;    cleared where it is $E0 (step 31).
; 2. Random: the random number reset, then 64 steps of four lines, each
;    one read of the random number: its low nibble to AUDV0, its high
;    nibble to AUDV1. No other access of these steps reaches the chip.
; 3. Music: fetcher 5 alone, then 6 alone, then 7 alone, then all three,
;    each for 20,000 lines: every line the amplitude is read and written
;    to AUDV0, while AUDV1 holds the part's number, 1 to 4. The fetchers'
;    tops and bottoms: 5: 99 and 24, 6: 79 and 39, 7: 63 and 47.
; Then silence.
        processor 6502
        include "tia.inc"

; DPC's registers, fetcher n at + n.
RANDOM    = $1000
AMPLITUDE = $1004
DFDATA    = $1008
DFFLAGDATA = $1010
DFTOP     = $1040
DFBOTTOM  = $1048
DFLOW     = $1050
DFHIGH    = $1058
RANDOMRESET = $1070
MUSIC     = $10                 ; the counter-high write's music-mode bit

Temp    = RAM
Part    = RAM + 1

; --- Bank 0 ----------------------------------------------------------------
        org $0000
        rorg $F000
        ds $100, 0              ; under the registers
Wrong   lda #15
        sta AUDV0
        sta AUDV1
        jmp Wrong
        org $0FFC
        rorg $FFFC
        .word Wrong
        .word Wrong

; --- Bank 1 ----------------------------------------------------------------
; Its first 128 bytes are under the registers: the code starts beyond.
        org $1100
        rorg $F100
Start   sei
        cld
        ldx #$FF
        txs
        lda #0
        sta AUDC0
        sta AUDC1

        lda #$FF
        sta DFLOW+0
        sta DFLOW+1
        lda #$07
        sta DFHIGH+0
        sta DFHIGH+1
        lda #$F0
        sta DFTOP+1
        lda #$E0
        sta DFBOTTOM+1
        ldy #64
Data    lda DFDATA+0
        ldx DFFLAGDATA+1
        jsr Play4
        dey
        bne Data

        sta RANDOMRESET
        ldy #64
Random  lda RANDOM
        sta Temp
        lsr
        lsr
        lsr
        lsr
        tax
        lda Temp
        jsr Play4
        dey
        bne Random

        MAC VOICE               ; {1}: the fetcher, {2}: its top, {3}: its bottom
        lda #{2}
        sta DFTOP+{1}
        lda #{3}
        sta DFBOTTOM+{1}
        lda #MUSIC
        sta DFHIGH+{1}
        sta DFLOW+{1}           ; in music mode: the low byte loads the top
        ENDM

        MAC QUIET               ; {1}: the fetcher, out of music mode
        lda #0
        sta DFHIGH+{1}
        ENDM

        VOICE 5, 99, 24
        ldx #1
        jsr Tone
        QUIET 5
        VOICE 6, 79, 39
        ldx #2
        jsr Tone
        QUIET 6
        VOICE 7, 63, 47
        ldx #3
        jsr Tone
        QUIET 7
        VOICE 5, 99, 24
        VOICE 6, 79, 39
        VOICE 7, 63, 47
        ldx #4
        jsr Tone

        lda #0
        sta WSYNC
        sta AUDV0
        sta AUDV1
Done    jmp Done

; A to AUDV0 and X to AUDV1 at the start of the next line, before its
; first audio tick, and held for four lines.
Play4   sta WSYNC
        sta AUDV0
        stx AUDV1
        sta WSYNC
        sta WSYNC
        sta WSYNC
        rts

; 20,000 lines of the amplitude, read at the end of each line and written
; to AUDV0 at the start of the next, with X, the part, to AUDV1.
Tone    stx Part
        ldy #80
.block  ldx #250
.line   lda AMPLITUDE
        sta WSYNC
        sta AUDV0
        lda Part
        sta AUDV1               ; at cycle 9, before the line's first tick
        dex
        bne .line
        dey
        bne .block
        rts

        org $1FFC
        rorg $FFFC
        .word Start
        .word Start

; --- The display data ----------------------------------------------------------
; Byte n's low nibble, the level heard, is 7 n + 3 (mod 16): no two steps
; in a row alike. Its high nibble, which AUDV drops, is n's low one.
        rend
        org $2000
N       SET 0
        REPEAT 64
        .byte [[N * 7 + 3] & $0F] | [[N << 4] & $F0]
N       SET N + 1
        REPEND
        org $27FF
        .byte 0
