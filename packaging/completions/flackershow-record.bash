# bash completion for flackershow-record.
# shellcheck shell=bash
# The option list is checked against flackershow-record --help by the tests.

_flackershow_record() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
  local opts='--start --key --frames --until --out --aspect --gif --video --video-height --with-title --title --title-png --trace --quiet -h --help --version'
  case $prev in
    --out)
      mapfile -t COMPREPLY < <(compgen -d -- "$cur")
      return
      ;;
    --gif | --video | --title | --title-png | --trace)
      mapfile -t COMPREPLY < <(compgen -f -- "$cur")
      return
      ;;
    --start | --key | --frames | --until | --video-height) return ;;
  esac
  mapfile -t COMPREPLY < <(compgen -W "$opts" -- "$cur")
}

complete -o filenames -F _flackershow_record flackershow-record
