; quavox demo: "Frere Jacques" as a round for two voices.
;
; The console has no tone generator that quavox hears: the only sound is the
; 4-bit value last stored into AUDV0 (left) and AUDV1 (right), sampled four
; times per 76-cycle scan line. So this program is its own synthesiser: every
; scan line it advances a phase accumulator per voice, turns the phase into a
; square wave scaled by the voice's volume, and stores it.
;
; The melody (voice 1, AUDV0) starts alone; two bars later voice 2 (AUDV1)
; enters with the same tune an octave lower, and from then on the round goes
; on for ever. One pass of the tune is 8 bars of 4 beats at 150 beats per
; minute: 768 ticks of 1/60 s, 12.8 seconds.
;
; Time: a store to WSYNC ends the line, so each line below is a straight run
; of at most 75 cycles that ends with STA WSYNC (a line that reached 76 would
; end one line later). 15720 lines make one second of console time.
;
; Pitch: a voice's phase is 16 bits, advanced by Increment = f * 65536 / 15720
; per update; the top four bits of the phase pick one of 16 steps of the
; wave. Voice 1 is updated on every line, voice 2 on every second line only
; (there is no room for both on every line and the song's work too), so the
; same Increment sounds an octave lower on voice 2. That is exactly what a
; round at the octave needs, and both voices get the same number of updates
; per period of their wave.

        processor 6502
        include "tia.inc"

; ---------------------------------------------------------------- variables

        seg.u Variables
        org RAM
Phase1Lo   ds 1         ; voice 1: phase accumulator
Phase1Hi   ds 1
Inc1Lo     ds 1         ;   phase increment of its note
Inc1Hi     ds 1
Vol1       ds 1         ;   0..15, the low four bits of a Wave index
Dur1       ds 1         ;   ticks left in the current note
Pos1       ds 1         ;   offset of its next note in Song
Note1      ds 1         ;   index of the current note in IncLo/IncHi
Env1       ds 1         ;   offset of its next volume in EnvTable
Phase2Lo   ds 1         ; voice 2, the same
Phase2Hi   ds 1
Inc2Lo     ds 1
Inc2Hi     ds 1
Vol2       ds 1
Dur2       ds 1
Pos2       ds 1
Note2      ds 1
Env2       ds 1

; ---------------------------------------------------------------- timing

TicksPerBeat = 24       ; 150 beats per minute at 60 ticks per second
Q            = TicksPerBeat
E            = TicksPerBeat / 2
H            = TicksPerBeat * 2
CanonDelay   = 8 * TicksPerBeat     ; voice 2 enters two bars late

LinePairsPerTick = 131  ; 262 lines: one tick is 1/60 s of console time
TickWorkPairs    = 5    ; the pairs of lines in Tick below
LoopPairs        = LinePairsPerTick - TickWorkPairs

; ---------------------------------------------------------------- macros

; One update of a voice: 34 cycles, whatever the values.
; {1}: voice number, {2}: its volume register.
        mac VOICE
        clc                     ; 2
        lda Phase{1}Lo          ; 3
        adc Inc{1}Lo            ; 3
        sta Phase{1}Lo          ; 3
        lda Phase{1}Hi          ; 3
        adc Inc{1}Hi            ; 3
        sta Phase{1}Hi          ; 3
        and #$F0                ; 2  the wave step, 0..15, in the high nibble
        ora Vol{1}              ; 3  the volume in the low nibble
        tay                     ; 2
        lda Wave,y              ; 4
        sta {2}                 ; 3  only the low four bits are kept
        endm

; The first line of every pair: both voices, 71 cycles with the store to
; WSYNC; the branch or jump that leads here adds at most 3.
        mac LINE_BOTH
        VOICE 1, AUDV0
        VOICE 2, AUDV1
        sta WSYNC
        endm

; Song work for one voice on a tick, at most 36 cycles: when the note has run
; out, fetch the next one (its length, its note) and restart the envelope.
        mac NEXT_NOTE
        dec Dur{1}              ; 5
        bne .same               ; 2, or 3 when taken
        ldy Pos{1}              ; 3
        lda Song,y              ; 4
        sta Note{1}             ; 3
        lda Song+1,y            ; 4
        sta Dur{1}              ; 3
        lda #0                  ; 2
        sta Env{1}              ; 3
        iny                     ; 2
        iny                     ; 2
        sty Pos{1}              ; 3  = 36
.same
        endm

; The second piece, at most 29 cycles: go round at the end of the song and
; take the phase increment of the note (every tick: cheaper than asking
; whether it changed).
        mac PITCH
        lda Pos{1}              ; 3
        cmp #SongEnd - Song     ; 2
        bne .inside             ; 2, or 3 when taken
        lda #0                  ; 2
        sta Pos{1}              ; 3
.inside
        ldy Note{1}             ; 3
        lda IncLo,y             ; 4
        sta Inc{1}Lo            ; 3
        lda IncHi,y             ; 4
        sta Inc{1}Hi            ; 3  = 29
        endm

; One step of a voice's envelope per tick, at most 17 cycles; a negative
; entry holds the volume it follows.
        mac ENVELOPE
        ldy Env{1}              ; 3
        lda EnvTable,y          ; 4
        bmi .hold               ; 2, or 3 when taken
        sta Vol{1}              ; 3
        inc Env{1}              ; 5  = 17
.hold
        endm

; ---------------------------------------------------------------- program

        seg Code
        org $F000

; Wave[step * 16 + volume]: a square wave whose two levels lie symmetrically
; about the middle of the 4-bit range, (volume) steps apart, so a note's
; envelope changes its loudness and not its mean level, and a silent voice
; (volume 0) sits at 8, the level that a stereo channel renders as 0.
Wave
step    set 0
        repeat 16
volume  set 0
        repeat 16
        if step < 8
        .byte 8 + volume / 2
        else
        .byte 8 - (volume + 1) / 2
        endif
volume  set volume + 1
        repend
step    set step + 1
        repend

Start
        lda #8                  ; both registers start at 0; 8 is the silent level
        sta AUDV0
        sta AUDV1
        cld                     ; the arithmetic below is binary
        ldx #$7F
        lda #0
ClearRam
        sta RAM,x               ; $80..$FF; the index never wraps into the TIA
        dex
        bpl ClearRam
        lda #1                  ; the melody's first note begins on the first tick
        sta Dur1
        lda #1 + CanonDelay
        sta Dur2
        lda #EnvSilent - EnvTable
        sta Env1
        sta Env2
        sta WSYNC               ; begin on a line boundary
        jmp Tick

; The song loop: LoopPairs pairs of lines, then the tick's work.
TickLoop
        LINE_BOTH               ; 74 with the branch before it
        VOICE 1, AUDV0          ; 34
        dex                     ; 2
        sta WSYNC               ; 3 = 39; the store keeps the flags of DEX
        bne TickLoop            ; 3, counted in the next line

; Five pairs of lines, each second line with one piece of the song's work
; after the melody's update: 34 + at most 36 + 3 = 73 cycles.
Tick
        LINE_BOTH
        VOICE 1, AUDV0
        NEXT_NOTE 1
        sta WSYNC

        LINE_BOTH
        VOICE 1, AUDV0
        PITCH 1
        sta WSYNC

        LINE_BOTH
        VOICE 1, AUDV0
        NEXT_NOTE 2
        sta WSYNC

        LINE_BOTH
        VOICE 1, AUDV0
        PITCH 2
        sta WSYNC

        LINE_BOTH
        VOICE 1, AUDV0
        ENVELOPE 1
        ENVELOPE 2
        ldx #LoopPairs          ; 2 = 34 + 17 + 17 + 2 + 3 = 73
        sta WSYNC
        jmp TickLoop            ; 3, counted in the next line

; ---------------------------------------------------------------- tables

; Volume per tick from a note's start: a quick attack that decays to a
; sustain level, so that repeated notes stay distinct.
EnvTable
        .byte 15, 15, 15, 14, 14, 13, 13, 12, 12, 11, 11, 10
        .byte 10, 9, 9, 8, 8, 7, 7, 6, 6, 5, 5, $80
EnvSilent
        .byte 0, $80            ; a voice that has not entered yet

; Phase increments, Increment = f * 65536 / 15720 rounded, for equal
; temperament with A4 = 440 Hz; f is given in hundredths of a hertz, and
; f * 8192 / 196500 is the same ratio in a range that 32 bits hold.
        mac INCREMENT_LO
        .byte <(({1} * 8192 + 98250) / 196500)
        endm
        mac INCREMENT_HI
        .byte >(({1} * 8192 + 98250) / 196500)
        endm
        mac NOTE_TABLE          ; {1}: INCREMENT_LO or INCREMENT_HI
        {1} 26163               ; C4
        {1} 27718               ; C#4
        {1} 29366               ; D4
        {1} 31113               ; D#4
        {1} 32963               ; E4
        {1} 34923               ; F4
        {1} 36999               ; F#4
        {1} 39200               ; G4
        {1} 41530               ; G#4
        {1} 44000               ; A4
        {1} 46616               ; A#4
        {1} 49388               ; B4
        {1} 52325               ; C5
        {1} 55437               ; C#5
        {1} 58733               ; D5
        {1} 62225               ; D#5
        {1} 65926               ; E5
        {1} 69846               ; F5
        {1} 73999               ; F#5
        {1} 78399               ; G5
        {1} 83061               ; G#5
        {1} 88000               ; A5
        {1} 93233               ; A#5
        {1} 98777               ; B5
        {1} 104650              ; C6
        endm
IncLo   NOTE_TABLE INCREMENT_LO
IncHi   NOTE_TABLE INCREMENT_HI

; Note numbers: indices into IncLo/IncHi. Voice 1 plays them as written,
; voice 2 an octave lower.
C4 = 0
D4 = 2
E4 = 4
F4 = 5
G4 = 7
A4 = 9
B4 = 11
C5 = 12
D5 = 14
E5 = 16
F5 = 17
G5 = 19
A5 = 21
B5 = 23
C6 = 24

; The tune, (note, length in ticks) per note, both voices reading it.
Song
        .byte C5, Q, D5, Q, E5, Q, C5, Q                ; Frere Jacques,
        .byte C5, Q, D5, Q, E5, Q, C5, Q                ; frere Jacques,
        .byte E5, Q, F5, Q, G5, H                       ; dormez-vous?
        .byte E5, Q, F5, Q, G5, H                       ; Dormez-vous?
        .byte G5, E, A5, E, G5, E, F5, E, E5, Q, C5, Q  ; Sonnez les matines,
        .byte G5, E, A5, E, G5, E, F5, E, E5, Q, C5, Q  ; sonnez les matines,
        .byte C5, Q, G4, Q, C5, H                       ; ding, dang, dong,
        .byte C5, Q, G4, Q, C5, H                       ; ding, dang, dong.
SongEnd

        org $FFFC
        .word Start             ; reset
        .word Start             ; BRK: never executed
