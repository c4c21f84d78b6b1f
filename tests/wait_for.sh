# shellcheck shell=bash
# Sourced by the terminal's end-to-end tests.
# wait_for SECONDS COMMAND...: until the command succeeds (tried every 0.05 s),
# or false once SECONDS have passed.
wait_for() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    ((SECONDS < deadline)) || return 1
    sleep 0.05
  done
}
