# Sourced by the run scripts: `stage NAME COMMAND...` runs COMMAND and notes how long it took.
# The outermost script that sources this prints every stage's time when it ends, failed or
# not, with the load average at the start and at the end (a busy machine makes every stage
# slower, so a time means little without it).
if [ -z "${TILMO_STAGE_LOG:-}" ]; then
  TILMO_STAGE_LOG="$(mktemp -t tilmo-stages.XXXXXX)"
  export TILMO_STAGE_LOG
  tilmo_stages_started="$(date +%s)"
  tilmo_stages_load="$(cut -d' ' -f1-3 /proc/loadavg)"
  tilmo_print_stages() {
    local rc=$?
    local total=$(($(date +%s) - tilmo_stages_started))
    {
      echo
      echo "== stage times ($(nproc) cores; load average $tilmo_stages_load at the start, $(cut -d' ' -f1-3 /proc/loadavg) at the end)"
      while IFS=$'\t' read -r name seconds result; do
        printf '  %-24s %3d:%02d  %s\n' "$name" $((seconds / 60)) $((seconds % 60)) "$result"
      done <"$TILMO_STAGE_LOG"
      printf '  %-24s %3d:%02d\n' "total" $((total / 60)) $((total % 60))
    } >&2
    rm -f "$TILMO_STAGE_LOG"
    return $rc
  }
  trap tilmo_print_stages EXIT
fi

# COMMAND runs in a subshell that stops at its first failing command, a shell function too
# (unless the call itself sits in an `if` or beside `||`, where bash ignores -e inside).
stage() {
  local name="$1"
  shift
  local start rc
  start="$(date +%s)"
  set +e
  (
    set -e
    "$@"
  )
  rc=$?
  set -e
  local result="ok"
  [ "$rc" -eq 0 ] || result="failed ($rc)"
  printf '%s\t%s\t%s\n' "$name" $(($(date +%s) - start)) "$result" >>"$TILMO_STAGE_LOG"
  return "$rc"
}
