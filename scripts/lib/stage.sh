# stage NAME COMMAND...: runs one stage of a test run, keeps its output in
# $results/NAME.log, adds its wall time to $results/stage-times and records a
# failure in $results/stages-failed. Sourced by test.sh and check.sh, which
# set $results first.
stage() {
  local name=$1; shift
  echo "== $name"
  local started=$SECONDS status=0
  "$@" > >(tee "$results/$name.log") 2>&1 || status=$?
  printf '%-18s %4d s\n' "$name" $((SECONDS - started)) >>"$results/stage-times"
  if [ "$status" -eq 0 ]; then
    return 0
  fi
  echo "stage failed: $name" | tee -a "$results/stages-failed"
  return 1
}
