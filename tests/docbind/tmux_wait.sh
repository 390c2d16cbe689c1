# SPDX-License-Identifier: MIT
# shellcheck shell=bash
# Sourced by the tmux tests, which define tmux_ first: wait_for TEXT waits
# up to 10 s for TEXT on the pane, leaving the last capture in $screen.
screen=""
wait_for() {
  for _ in $(seq 100); do
    screen=$(tmux_ capture-pane -p 2>/dev/null || true)
    if grep -qF -- "$1" <<<"$screen"; then
      return 0
    fi
    sleep 0.1
  done
  printf '%s\n' "$screen" >&2
  echo "never saw: $1" >&2
  exit 1
}
