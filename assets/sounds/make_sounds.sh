#!/usr/bin/env bash
# Makes the game's sound clips: spoken announcements with espeak-ng, everything else
# synthesised with sox. Only needed to change the clips (the game uses the committed files):
#   apt-get install espeak-ng sox libsox-fmt-all && bash assets/sounds/make_sounds.sh
set -euo pipefail
cd "$(dirname "$0")"
command -v espeak-ng >/dev/null && command -v sox >/dev/null || {
  echo "make_sounds: needs espeak-ng and sox (apt-get install espeak-ng sox libsox-fmt-all)" >&2
  exit 1
}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# Mono 22 kHz Ogg Vorbis at a low quality keeps every clip small.
out() { sox "$1" -r 22050 -c 1 -C 0 "$2.ogg" "${@:3}"; }

speak() {  # name, text, voice
  espeak-ng -v "${3:-en-us+f3}" -s 150 -p 45 -w "$tmp/$1.wav" "$2"
  out "$tmp/$1.wav" "$1" norm -1
}
# Driving sounds. Loops hold whole cycles of every tone so they join without a click.
driving() {
  # Diesel engine (loop) at about 800 rpm: a six-cylinder fires at 40 Hz; the game pitches it.
  sox -n "$tmp/eng.wav" synth 2 sawtooth 40 sawtooth 40.5 square 80 brownnoise \
    gain -14 lowpass 700 tremolo 20 25
  out "$tmp/eng.wav" engine_loop norm -3
  # Tyre squeal (loop): two whining tones with a rough edge.
  sox -n "$tmp/sq.wav" synth 1 sine 950 sine 1400 pinknoise gain -12 tremolo 25 40 highpass 600
  out "$tmp/sq.wav" squeal norm -4
  # Air brakes letting go: a sharp hiss that dies away.
  sox -n "$tmp/ab.wav" synth 1.1 whitenoise gain -8 highpass 2200 lowpass 9000 fade q 0.01 1.1 0.9
  out "$tmp/ab.wav" air_brake norm -3
  # The flasher relay: tick as the lamps light, a softer tock as they go out.
  sox -n "$tmp/tk.wav" synth 0.025 square 3000 sine 700 fade q 0 0.025 0.02 gain -4
  out "$tmp/tk.wav" tick norm -3
  sox -n "$tmp/tc.wav" synth 0.025 square 2000 sine 500 fade q 0 0.025 0.02 gain -8
  out "$tmp/tc.wav" tock norm -6
  # Reverse beeper (loop): half a second on, half off.
  sox -n "$tmp/rb1.wav" synth 0.5 sine 1100 fade q 0.005 0.5 0.005 gain -6
  sox -n "$tmp/rb0.wav" trim 0 0.5
  sox "$tmp/rb1.wav" "$tmp/rb0.wav" "$tmp/rb.wav"
  out "$tmp/rb.wav" reverse_beep norm -4
  # A traffic car's petrol engine (loop) and its horn.
  sox -n "$tmp/ce.wav" synth 1 sawtooth 60 sawtooth 61 brownnoise gain -14 lowpass 900 tremolo 30 20
  out "$tmp/ce.wav" car_engine norm -4
  sox -n "$tmp/ch.wav" synth 0.6 square 420 square 525 gain -12 fade q 0.01 0.6 0.08 lowpass 3000
  out "$tmp/ch.wav" car_horn norm -2
}
# `make_sounds.sh driving` makes only these.
if [ "${1:-}" = driving ]; then
  driving
  exit 0
fi

speak Pessenger_entring "Passengers, please get on board."
speak Goto_Destination "All aboard. Now drive to the destination."
speak Dropping_Pessengers "Dropping passengers. Please mind the step."
speak GoForNextJob "Well done. Go for the next job."
speak greetings "Good day, driver! The gate is open." en-us+m3

# Bus horn: two detuned square tones with a quick swell.
sox -n "$tmp/horn.wav" synth 0.9 square 311 square 370 fade q 0.03 0.9 0.12 gain -10 lowpass 2500
out "$tmp/horn.wav" horn norm -2
# Truck air horn: lower and longer.
sox -n "$tmp/horn2.wav" synth 1.2 sawtooth 185 sawtooth 233 fade q 0.05 1.2 0.2 gain -12 lowpass 1800
out "$tmp/horn2.wav" horn2 norm -2
# Door: an air hiss, then a soft thud.
sox -n "$tmp/hiss.wav" synth 0.7 whitenoise gain -14 fade q 0.02 0.7 0.35 highpass 1800
sox -n "$tmp/thud.wav" synth 0.15 sine 90 fade q 0 0.15 0.12 gain -4
sox "$tmp/hiss.wav" "$tmp/thud.wav" "$tmp/door.wav"
out "$tmp/door.wav" door norm -3
# Click.
sox -n "$tmp/click.wav" synth 0.04 square 1800 fade q 0 0.04 0.035 gain -6
out "$tmp/click.wav" click norm -3
# Footsteps (loop): two soft knocks a second.
sox -n "$tmp/step.wav" synth 0.08 brownnoise fade q 0 0.08 0.07 lowpass 900 gain -3
sox -n "$tmp/gap.wav" trim 0 0.42
sox "$tmp/step.wav" "$tmp/gap.wav" "$tmp/step.wav" "$tmp/gap.wav" "$tmp/footsteps.wav"
out "$tmp/footsteps.wav" footsteps norm -4
# Collision buzzer and crash.
sox -n "$tmp/buzzer.wav" synth 0.6 square 110 square 116 gain -12 fade q 0.01 0.6 0.05
out "$tmp/buzzer.wav" buzzer norm -3
sox -n "$tmp/crash.wav" synth 0.5 brownnoise fade q 0 0.5 0.45 lowpass 1200 gain -2
out "$tmp/crash.wav" collision norm -2
# Engine idle (loop): a low rumble with a slow beat.
sox -n "$tmp/engine.wav" synth 2 sawtooth 48 sawtooth 49.5 lowpass 400 tremolo 12 30 gain -10
out "$tmp/engine.wav" engine norm -6
# Indicator tick (loop) and count-up tick (loop).
sox -n "$tmp/tick.wav" synth 0.03 square 2400 fade q 0 0.03 0.025 gain -8
sox -n "$tmp/tgap.wav" trim 0 0.37
sox "$tmp/tick.wav" "$tmp/tgap.wav" "$tmp/tick.wav" "$tmp/tgap.wav" "$tmp/indicator.wav"
out "$tmp/indicator.wav" indicator norm -6
sox -n "$tmp/cgap.wav" trim 0 0.05
sox "$tmp/tick.wav" "$tmp/cgap.wav" "$tmp/count.wav" repeat 5
out "$tmp/count.wav" count norm -6
# Coins and the level jingles.
sox -n "$tmp/coins.wav" synth 0.12 sine 1568 : synth 0.3 sine 2093 fade q 0 0.3 0.25
out "$tmp/coins.wav" coins norm -3
sox -n "$tmp/win.wav" synth 0.16 pluck C5 : synth 0.16 pluck E5 : synth 0.16 pluck G5 : synth 0.6 pluck C6 fade q 0 0.6 0.4
out "$tmp/win.wav" win norm -2
sox -n "$tmp/fail.wav" synth 0.25 pluck G4 : synth 0.25 pluck E4 : synth 0.7 pluck C4 fade q 0 0.7 0.5
out "$tmp/fail.wav" fail norm -2

driving

# Music loops: a bass line under plucked chords, eight bars at 100 bpm.
music() {  # name, four chords as "root third fifth" triples
  local name=$1; shift
  local parts=()
  local i=0
  for chord in "$@"; do
    read -r a b c <<<"$chord"
    for beat in 1 2; do
      sox -n "$tmp/m$i.wav" synth 1.2 pluck "$a" pluck "$b" pluck "$c" sine "${a%?}2" fade q 0 1.2 0.3 gain -14
      parts+=("$tmp/m$i.wav")
      i=$((i + 1))
    done
  done
  sox "${parts[@]}" "$tmp/$name.wav" repeat 1
  out "$tmp/$name.wav" "$name" norm -8
}
music music_menu "C4 E4 G4" "A3 C4 E4" "F3 A3 C4" "G3 B3 D4"
music music_level "D4 F4 A4" "A#3 D4 F4" "C4 E4 G4" "A3 C#4 E4"

ls -l ./*.ogg | awk '{ total += $5 } END { print "make_sounds: " NR " clips, " total " bytes" }'
