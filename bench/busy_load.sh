# The benches' load, sourced by them: start_load puts a busy loop on every core, at normal
# priority as another user's work would be; stop_load ends them (each bench calls it on exit).
load_pids=()
cores=$(nproc)
start_load() {
  for _ in $(seq "$cores"); do
    bash -c 'while :; do :; done' &
    load_pids+=($!)
  done
  sleep 1
}
stop_load() {
  for pid in "${load_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${load_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  load_pids=()
}
