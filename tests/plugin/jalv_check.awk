# SPDX-License-Identifier: GPL-3.0-or-later
# Compares what the capture client recorded from the plugin under jalv with the .mid velk-render
# wrote for the same composition and seed.
#   od -An -v -tu1 SONG.mid | awk -v want=bpm -f jalv_check.awk
#       prints the song's tempo in beats a minute (velk-render writes one tempo, at its start)
#   awk -v rate=R -v period=P -v min_ms=M -f jalv_check.awk <(od -An -v -tu1 SONG.mid) CAPTURE.midi
#       checks the capture (lines "frame byte byte [byte]"): from its first event on, the events
#       are the song's, byte for byte, in order, each at its tick's frame within one period, until
#       the transport stopped (at least M ms of music); after that only note-offs, so that every
#       note played has ended. Prints what it found; exits 1 on the first fault.

function fail(why) {
  printf "jalv check: %s\n", why > "/dev/stderr"
  failed = 1
  exit 1
}

function vlq(   v, c) {
  v = 0
  do {
    if (p >= n) fail("the MIDI file ends inside a number")
    c = b[p++]
    v = v * 128 + c % 128
  } while (c >= 128)
  return v
}

function is_note_on(s, v) { return int(s / 16) == 9 && v > 0 }
function is_note_off(s, v) { return int(s / 16) == 8 || (int(s / 16) == 9 && v == 0) }

# The MIDI file's bytes, then every channel message at its tick: ev_tick[], ev_bytes[].
function read_song(   len, end, tick, running, st, type, l, kind, d1, d2) {
  if (n < 14 || b[0] != 77 || b[1] != 84 || b[2] != 104 || b[3] != 100) fail("not a MIDI file")
  division = b[12] * 256 + b[13]
  p = 8 + b[4] * 16777216 + b[5] * 65536 + b[6] * 256 + b[7]
  us_per_quarter = 500000
  tempos = 0
  events = 0
  while (p + 8 <= n) {
    len = b[p + 4] * 16777216 + b[p + 5] * 65536 + b[p + 6] * 256 + b[p + 7]
    # "MTrk"; any other chunk is skipped.
    if (b[p] != 77 || b[p + 1] != 84 || b[p + 2] != 114 || b[p + 3] != 107) { p += 8 + len; continue }
    p += 8
    end = p + len
    tick = 0
    running = 0
    while (p < end) {
      tick += vlq()
      st = b[p]
      if (st >= 128) p++; else st = running
      if (st == 255) {
        type = b[p++]
        l = vlq()
        if (type == 81 && l == 3) {
          if (tempos++ && tick > 0) fail("the song changes tempo, which this check does not follow")
          us_per_quarter = b[p] * 65536 + b[p + 1] * 256 + b[p + 2]
        }
        p += l
      } else if (st == 240 || st == 247) {
        p += vlq()
      } else {
        if (st < 128) fail("a data byte without a status in the MIDI file")
        running = st
        kind = int(st / 16)
        d1 = b[p++]
        ev_tick[events] = tick
        if (kind == 12 || kind == 13) {
          ev_bytes[events++] = st " " d1
        } else {
          d2 = b[p++]
          ev_bytes[events++] = st " " d1 " " d2
        }
      }
    }
    p = end
  }
}

BEGIN { n = caps = 0 }

FNR == NR {
  for (i = 1; i <= NF; i++) b[n++] = $i
  next
}

NF >= 2 {
  cap_frame[caps] = $1
  bytes = $2
  for (i = 3; i <= NF; i++) bytes = bytes " " $i
  cap_bytes[caps++] = bytes
}

END {
  if (failed) exit 1
  read_song()
  if (want == "bpm") {
    printf "%.6f\n", 60000000 / us_per_quarter
    exit 0
  }
  if (events == 0) fail("the song has no events")
  if (caps == 0) fail("nothing was captured")
  frames_per_tick = us_per_quarter / division * rate / 1000000
  origin = cap_frame[0]
  # The song as it was played, event for event, up to the first event that is not the song's.
  for (m = 0; m < caps && m < events; m++)
    if (cap_bytes[m] != ev_bytes[m]) break
  # Where the transport stopped: the stop's note-offs all come at the first frame of its cycle.
  stop = m < caps ? cap_frame[m] : cap_frame[caps - 1] + 1
  played_ms = (stop - origin) * 1000 / rate
  if (played_ms < min_ms)
    fail(sprintf("event %d (frame %d) is \"%s\", the song has \"%s\" (%.0f ms in, less than %d ms)",
                 m, stop - origin, cap_bytes[m], ev_bytes[m], played_ms, min_ms))
  # Every event due before the stop's cycle came, each at its tick's time.
  if (m < events && ev_tick[m] * frames_per_tick < stop - origin - period)
    fail(sprintf("the song's event %d (\"%s\", due at frame %d) is missing before the stop at %d",
                 m, ev_bytes[m], ev_tick[m] * frames_per_tick, stop - origin))
  worst = 0
  for (i = 0; i < m && cap_frame[i] < stop; i++) {
    off = cap_frame[i] - origin - ev_tick[i] * frames_per_tick
    if (off < 0) off = -off
    if (off > worst) worst = off
  }
  if (worst > period) fail(sprintf("an event came %.1f frames from its tick's time", worst))
  # The play starts with the song's program changes.
  for (programs = 0; programs < m; programs++) {
    split(cap_bytes[programs], x, " ")
    if (int(x[1] / 16) != 12) break
  }
  if (programs == 0) fail("the play does not start with program changes")
  # Each note-on ends with a note-off; after the stop, only the stop's note-offs.
  ons = offs = 0
  for (i = 0; i < caps; i++) {
    split(cap_bytes[i], x, " ")
    key = x[1] % 16 " " x[2]
    if (is_note_on(x[1], x[3])) {
      sounding[key]++
      ons++
    } else if (is_note_off(x[1], x[3])) {
      if (sounding[key] > 0) sounding[key]--
      offs++
    }
    if (i >= m && !is_note_off(x[1], x[3]))
      fail(sprintf("after the stop, \"%s\" is no note-off", cap_bytes[i]))
  }
  for (key in sounding)
    if (sounding[key] > 0) fail("a note still sounds after the stop: channel and key " key)
  if (ons < 10) fail(sprintf("only %d notes were played", ons))
  printf "jalv check: %d events as velk-render wrote them (%d program changes first), %.0f ms of music, " \
         "worst %.1f frames from the tick's time; %d note-ons, %d note-offs, %d sent by the stop\n",
         m, programs, played_ms, worst, ons, offs, caps - m
}
