# What the figure scripts share, sourced by them: an X server of their own, the programs they
# started ended when they finish, a wait for a 320x200 window, and the "min / median" of a
# figure. A script that takes summaries sets `results` (its file of "program figure value"
# lines).

started=()  # "pid path" of each program started, ended by end_started if still running

# Starts an Xvfb (one 1024x768 24-bit screen, no TCP) on a free display number, which Xvfb
# picks itself and writes back (-displayfd); exports DISPLAY (":N") for the programs started
# after it and sets xvfb_pid. end_started ends it; a script that starts one per session in a
# subshell ends each by its xvfb_pid.
start_xvfb() {
  exec {xvfb_fd}< <(Xvfb -displayfd 1 -screen 0 1024x768x24 -nolisten tcp -noreset 2>/dev/null)
  xvfb_pid=$!
  local number
  if ! read -r -t 15 number <&"$xvfb_fd"; then
    kill "$xvfb_pid" 2>/dev/null || true
    echo "Xvfb did not start: no display number within 15 s" >&2
    return 1
  fi
  export DISPLAY=":$number"
}

# Ends a program we started, unless its pid now belongs to another process: the programs are
# not our children, so their pids are reaped elsewhere and may be reused.
ours() { [ "$(readlink "/proc/$1/exe" 2>/dev/null)" = "$2" ]; }  # pid path
end_program() {  # pid path
  ours "$1" "$2" || return 0
  kill "$1" 2>/dev/null || true
  for _ in $(seq 1 40); do ours "$1" "$2" || return 0; sleep 0.05; done
}
end_started() {  # every program in `started`, then the X server
  local entry
  for entry in "${started[@]}"; do end_program "${entry%% *}" "${entry#* }"; done
  [ -z "${xvfb_pid:-}" ] || kill "$xvfb_pid" 2>/dev/null || true
}

wait_window() {  # name: waits for its 320x200 window; prints its id
  local id=""
  for _ in $(seq 1 500); do
    id="$(xdotool search --name "^$1\$" 2>/dev/null | head -1 || true)"
    if [ -n "$id" ] && xwininfo -id "$id" 2>/dev/null | grep -q "Width: 320" &&
       xwininfo -id "$id" | grep -q "Height: 200"; then
      echo "$id"; return 0
    fi
    sleep 0.02
  done
  echo "no window named $1" >&2
  return 1
}

# "min / median" of one figure of one program over the runs, scaled by the given divisor.
summary() {  # program figure divisor
  awk -v p="$1" -v f="$2" -v d="$3" '$1 == p && $2 == f { print $3 / d }' "$results" |
    sort -g | awk '{ v[NR] = $1 }
      END {
        if (NR == 0) { print "-"; exit }
        m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
        printf "%.1f / %.1f", v[1], m
      }'
}
