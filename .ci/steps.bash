# The steps of a CI run, for .ci/run to source: each step's start time and
# duration as it ends, its output kept in build-ci/NAME.log, and a table of
# every step at the end.
#
#   step NAME COMMAND...         runs COMMAND now; its output shows as it comes.
#   step_beside NAME COMMAND...  starts COMMAND and goes on at once, so that it
#                                runs beside the steps that follow; its output
#                                goes to its log alone until `finish NAME`.
#   finish NAME                  waits for that step to end, then shows its
#                                output in one piece.
#   summary                      finishes the steps still running, prints the
#                                table and fails if any step failed.
#
# A failed step does not stop the run: the other steps go on, so that one run
# shows every failure, and `summary` then fails the run. A step's status is
# that of its command: chain commands with `&&` inside `bash -c` or a
# function to make one step of several. Steps beside others must share
# nothing with them (no build directory, no file they write); a step beside
# others still running when the run is stopped is stopped with it.

ci_logs=$PWD/build-ci
rm -rf "$ci_logs"
mkdir -p "$ci_logs"
ci_steps=()
declare -A ci_start ci_seconds ci_status ci_pid

ci_clock() { date -u +%H:%M:%S; }
ci_minutes() { printf '%d:%02d' $(($1 / 60)) $(($1 % 60)); }

ci_begin() {
  ci_steps+=("$1")
  ci_start[$1]=$(date +%s)
  echo "==> $(ci_clock) $1: $2"
}

ci_end() {
  local name=$1 status=$2 end=$3
  ci_status[$name]=$status
  ci_seconds[$name]=$((end - ci_start[$name]))
  local verdict="passed"
  [ "$status" -eq 0 ] || verdict="FAILED with status $status"
  echo "<== $(date -u -d "@$end" +%H:%M:%S) $name: $verdict in $(ci_minutes "${ci_seconds[$name]}") (began $(date -u -d "@${ci_start[$name]}" +%H:%M:%S))"
}

step() {
  local name=$1 status=0
  shift
  ci_begin "$name" "$*"
  "$@" </dev/null 2>&1 | tee "$ci_logs/$name.log" || status=$?
  ci_end "$name" "$status" "$(date +%s)"
}

step_beside() {
  local name=$1
  shift
  ci_begin "$name" "beside the next steps: $*"
  # In a session of its own, so that stopping the run stops all it started.
  # It notes its status and end time for `finish`, which may come much later.
  setsid bash -c '"${@:2}"; echo "$? $(date +%s)" >"$1"' step-beside "$ci_logs/$name.end" "$@" \
    >"$ci_logs/$name.log" 2>&1 </dev/null &
  ci_pid[$name]=$!
}

finish() {
  local name=$1
  wait "${ci_pid[$name]}" || true
  unset "ci_pid[$name]"
  local status end
  read -r status end <"$ci_logs/$name.end" 2>/dev/null || { status=1 end=$(date +%s); }
  echo "--- $name, which ran beside the steps above, gave:"
  cat "$ci_logs/$name.log"
  ci_end "$name" "$status" "$end"
}

ci_stop_beside() {
  local pid
  for pid in "${ci_pid[@]}"; do
    kill -TERM -- "-$pid" 2>/dev/null || true
  done
}
trap ci_stop_beside EXIT
trap 'exit 143' TERM
trap 'exit 130' INT
trap 'exit 129' HUP

summary() {
  local name failed=0
  for name in "${!ci_pid[@]}"; do
    finish "$name"
  done
  local first=${ci_start[${ci_steps[0]}]}
  echo
  printf '%-16s %-9s %7s  %s\n' step began time result
  for name in "${ci_steps[@]}"; do
    local result=passed
    if [ "${ci_status[$name]}" -ne 0 ]; then
      result="FAILED (status ${ci_status[$name]}; see above or build-ci/$name.log)"
      failed=1
    fi
    printf '%-16s %-9s %7s  %s\n' "$name" "$(date -u -d "@${ci_start[$name]}" +%H:%M:%S)" \
      "$(ci_minutes "${ci_seconds[$name]}")" "$result"
  done
  printf '%-16s %-9s %7s\n' total "$(date -u -d "@$first" +%H:%M:%S)" "$(ci_minutes $(($(date +%s) - first)))"
  return "$failed"
}
