# Sourced by scripts that show one line per step on the screen and keep each
# step's output in a log file. The sourcing script sets step_tag (the line's
# prefix) and step_log (the log file, emptied here).
: >"$step_log"

say() { printf '%s: %s\n' "$step_tag" "$*"; }

# step DESCRIPTION COMMAND...: runs the command with its output in the log;
# on failure shows the log's last lines and exits.
step() {
  local what=$1 started=$SECONDS
  shift
  say "$what"
  printf '\n=== %s\n' "$what" >>"$step_log"
  if ! "$@" >>"$step_log" 2>&1; then
    say "failed: $what; the last lines of $step_log:"
    tail -n 15 "$step_log" | sed "s/^/$step_tag:   /"
    exit 1
  fi
  say "  done in $((SECONDS - started)) s"
}
