# bash completion for flackershow.
# shellcheck shell=bash
# The option list is checked against flackershow --help by the tests.

_flackershow() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
  local opts='--window --terminal --fullscreen --scale --no-title --root --window-id -root -window-id -h --help --version'
  case $prev in
    --scale)
      mapfile -t COMPREPLY < <(compgen -W '1 2 3 4 5 6 7 8' -- "$cur")
      return
      ;;
    --window-id | -window-id) return ;;
  esac
  mapfile -t COMPREPLY < <(compgen -W "$opts" -- "$cur")
}

complete -F _flackershow flackershow
