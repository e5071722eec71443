#!/usr/bin/env bash
# Each headless figure against its floor, the same work done by the tool underneath alone,
# measured side by side in one run: min, median and max of a few repetitions of each, and the
# ratio of the medians. Run after ./demo build:
#   bench/floors.sh            (reps=3 by default; reps=5 bench/floors.sh for more)
# The runs under a second are repeated quick_reps times (15 by default): on a shared machine
# one of them is moved by a few milliseconds of someone else's work, which three do not outvote.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bin="$root/build/bin"
data="$root/build/data"
reps=${reps:-3}
quick_reps=${quick_reps:-15}
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

# seconds CMD...: the wall time of one run of a command, in seconds.
seconds() {
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null 2>&1
  end=$(date +%s%N)
  awk -v n=$((end - start)) 'BEGIN { printf "%.4f\n", n / 1e9 }'
}

# pair NAME "OURS..." "FLOOR..." ["SETUP..."]: the two in turn, $times times each (reps unless
# set), then one line of figures. SETUP runs untimed before each of ours.
pair() {
  local name="$1" ours="$2" floor="$3" setup="${4:-}"
  : >"$scratch/ours" && : >"$scratch/floor"
  for _ in $(seq "${times:-$reps}"); do
    [ -z "$setup" ] || bash -c "$setup"
    seconds bash -c "$ours" >>"$scratch/ours"
    seconds bash -c "$floor" >>"$scratch/floor"
  done
  awk -v name="$name" '
    FNR == 1 { f++ }
    { v[f, FNR] = $1; n[f] = FNR }
    function med(k,   i, j, t, a) { for (i = 1; i <= n[k]; i++) a[i] = v[k, i]
      for (i = 1; i <= n[k]; i++) for (j = i + 1; j <= n[k]; j++) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
      lo[k] = a[1]; hi[k] = a[n[k]]; return a[int((n[k] + 1) / 2)] }
    END { o = med(1); fl = med(2)
      printf "%-34s ours %7.3f s (%.3f-%.3f)  floor %7.3f s (%.3f-%.3f)  ratio %.2f\n", name, o, lo[1], hi[1], fl, lo[2], hi[2], o / fl }
  ' "$scratch/ours" "$scratch/floor"
}

# How long each module plays in a run: from music_play to music_stop in its trace, in seconds.
"$bin/chapter1" --headless --data "$data" --trace "$scratch/c1.jsonl"
"$bin/demo-player" --headless --data "$data" --trace "$scratch/player.jsonl"
music_lengths() {
  awk -F'"t_us":' '/"op":"music_play"/ { split($2, a, /[,}]/); s = a[1] }
                   /"op":"music_stop"/ { split($2, a, /[,}]/); printf "%.6f\n", (a[1] - s) / 1e6 }' "$1"
}
mapfile -t c1_length < <(music_lengths "$scratch/c1.jsonl")
mapfile -t player_lengths < <(music_lengths "$scratch/player.jsonl")
modules=(urlamma.mod pyton.mod lammer2.mod)

floor_player=""
for i in "${!player_lengths[@]}"; do
  floor_player+="$bin/openmpt_floor $data/${modules[$i]} ${player_lengths[$i]}; "
done

times=$quick_reps pair "headless chapter one (trace only)" \
  "$bin/chapter1 --headless --data $data --trace $scratch/t.jsonl" \
  "$bin/openmpt_floor $data/urlamma.mod ${c1_length[0]} --muted"
# Each run writes its WAV to a name not taken, as a first run does: over the last run's 47 MB
# the file system would first write out the new file's data and drop the old one's, which
# is the cost of replacing a file, not of playing.
times=$quick_reps pair "the player with --audio-out" \
  "$bin/demo-player --headless --data $data --audio-out $scratch/p.wav" \
  "$floor_player" \
  "rm -f $scratch/p.wav && sync -f $scratch"
times=$quick_reps pair "--frames at every retrace" \
  "rm -rf $scratch/f && $bin/chapter1 --headless --data $data --frames $scratch/f" \
  "rm -rf $scratch/g && cp -r $scratch/f $scratch/g"
# The video's floor is ffmpeg alone doing the recording's encode from the run's own frames:
# its lossless recording at the size the program hands over (the display's 320x200), scaled
# and converted by the same filter, with the encoder's arguments the recording uses and the
# run's own WAV for its music.
"$bin/chapter1" --data "$data" --record "$scratch/lossless.mkv" --record-size 320x200 --audio-out "$scratch/c1.wav" 2>/dev/null
pair "--record MP4 1600x1200" \
  "$bin/chapter1 --data $data --record $scratch/v.mp4" \
  "ffmpeg -hide_banner -loglevel error -nostdin -filter_threads 4 -i $scratch/lossless.mkv -i $scratch/c1.wav \
     -map 0:v:0 -map 1:a:0 -c:v libx264 -preset veryfast -crf 18 \
     -vf format=gbrp,scale=1600:1200:flags=neighbor,format=gbrp,scale=out_color_matrix=bt709:out_range=tv,format=yuv420p \
     -colorspace bt709 -color_primaries bt709 \
     -color_trc bt709 -color_range tv -c:a aac -b:a 192k -movflags +faststart -f mp4 -y $scratch/w.mp4"
